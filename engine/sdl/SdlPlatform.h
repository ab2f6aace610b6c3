#pragma once
// The desktop's own device services: the real clipboard and the system browser. What a desktop
// cannot do (vibration, the share sheet, the in-app web view) is recorded like the test backend.

#include <string>
#include <vector>

#include "engine/Platform.h"

namespace tolvani::engine {

class SdlPlatform final : public Platform {
public:
    void SetClipboard(const std::string& text) override;
    std::string Clipboard() const override;
    void OpenBrowser(const std::string& url) override;
};

// Starts `program` with the given arguments, without a shell, and does not wait for it.
// Returns false when it could not be started.
bool SpawnDetached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace tolvani::engine
