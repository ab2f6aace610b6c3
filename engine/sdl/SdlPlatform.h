#pragma once
// The desktop's own device services: the real clipboard and the system browser. What a desktop
// cannot do (vibration, the share sheet, the in-app web view) is recorded like the test backend.

#include <string>

#include "engine/Platform.h"

namespace tolvani::engine {

class SdlPlatform final : public Platform {
public:
    void SetClipboard(const std::string& text) override;
    std::string Clipboard() const override;
    void OpenBrowser(const std::string& url) override;
    void KeepScreenOn() override;
};

}  // namespace tolvani::engine
