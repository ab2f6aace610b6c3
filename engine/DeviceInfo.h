#pragma once
// What the app may know about the device it runs on.

#include <cstdint>
#include <string>

namespace tolvani::engine {

struct DeviceInfo {
    std::string uniqueIdentifier;  // stable across runs and across deleting the settings store; never empty
    std::string name;
    std::string model;
    std::string operatingSystem;
    std::string processor;
    std::int64_t memoryMegabytes = 0;
};

}  // namespace tolvani::engine
