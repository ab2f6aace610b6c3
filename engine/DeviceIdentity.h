#pragma once
// Finds out what the app may know about this machine (DeviceInfo).
//
// The unique identifier is a keyed hash of the machine's id (/etc/machine-id, or the D-Bus copy),
// so the raw machine id never leaves this file and other programs cannot link it to ours. A machine
// without one gets a random identifier kept in its own file in the data folder ("device-id", mode
// 0600), apart from the settings store, so deleting the settings keeps the identifier.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/DeviceInfo.h"

namespace tolvani::engine {

class DeviceIdentity {
public:
    static constexpr const char* kFallbackFileName = "device-id";

    static const std::vector<std::filesystem::path>& DefaultMachineIdFiles();

    // The device of this run. A non-empty overrideIdentifier (the --device-id flag) replaces the
    // unique identifier as it is. The identifier is never empty.
    static DeviceInfo Describe(const std::filesystem::path& dataFolder,
                               const std::optional<std::string>& overrideIdentifier = std::nullopt,
                               const std::vector<std::filesystem::path>& machineIdFiles = DefaultMachineIdFiles());

    static std::string UniqueIdentifier(const std::filesystem::path& dataFolder,
                                        const std::vector<std::filesystem::path>& machineIdFiles = DefaultMachineIdFiles());
};

}  // namespace tolvani::engine
