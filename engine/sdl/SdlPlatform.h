#pragma once
// The desktop's own device services: the real clipboard and the system browser. What a desktop
// cannot do (vibration, the in-app web view) is recorded like the test backend.
//
// A desktop has no share sheet, so sharing does what a player would do by hand: the text goes on
// the clipboard, the picture is copied into the user's Pictures folder, and a toast says where.
// Nothing is handed to a shell or another program.

#include <filesystem>
#include <string>

#include "engine/Platform.h"

namespace tolvani::engine {

class SdlPlatform final : public Platform {
public:
    void SetClipboard(const std::string& text) override;
    std::string Clipboard() const override;
    void OpenBrowser(const std::string& url) override;
    void Share(const ShareRequest& request) override;
    using Platform::Share;

    // Where shared pictures go; empty means the user's Pictures folder, found when sharing.
    std::filesystem::path picturesFolder;
    // The file the last shared picture was saved as, or empty.
    const std::filesystem::path& LastSavedPicture() const { return lastSaved_; }

private:
    std::filesystem::path lastSaved_;
};

}  // namespace tolvani::engine
