#pragma once
// The desktop's own device services: the real clipboard and the system browser, and through the
// GTK module (loaded on first use) the in-app web view, the picture picker and notifications.
// What a desktop cannot do (vibration) is recorded like the test backend. Where GTK cannot start
// (no display, no session bus) the service reports itself unavailable in the log and the game
// goes on.
//
// A desktop has no share sheet, so sharing does what a player would do by hand: the text goes on
// the clipboard, the picture is copied into the user's Pictures folder, and a toast says where.
// Nothing is handed to a shell or another program.

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/Platform.h"
#include "engine/gtk/DesktopServices.h"

struct SDL_Window;

namespace tolvani::engine {

class SdlPlatform final : public Platform {
public:
    // Picked pictures are written into `cacheFolder`; the GTK module is looked for at
    // `gtkModule` (by default next to the program).
    explicit SdlPlatform(std::filesystem::path cacheFolder = {}, std::string gtkModule = {});
    ~SdlPlatform() override;

    void SetClipboard(const std::string& text) override;
    std::string Clipboard() const override;
    void OpenBrowser(const std::string& url) override;
    std::string InstallPackage(const std::string& packagePath, const std::string& mimeType) override;
    void KeepScreenOn() override;
    void Share(const ShareRequest& request) override;
    using Platform::Share;
    using Platform::OpenWebView;
    using Platform::PickImage;
    void OpenWebView(const std::string& url, WebViewMessageHandler onMessage = {}) override;
    void CloseWebView() override;
    void PickImage(const std::string& title, PickedHandler onPicked, std::function<void()> onFailed) override;
    void ShowNotification(const std::string& title, const std::string& text, nlohmann::json additionalData,
                          std::vector<NotificationAction> actions = {}) override;
    void Poll() override;

    // The window the web view is laid over; null detaches it.
    void AttachWindow(SDL_Window* window) { window_ = window; }

    // A file:// address for an absolute path, every byte outside the unreserved set escaped.
    static std::string FileUrl(const std::filesystem::path& absolutePath);

    // The next file a picked picture goes to. Earlier runs' pictures are removed on first use.
    std::string NextPicturePath();

    // Where shared pictures go; empty means the user's Pictures folder, found when sharing.
    std::filesystem::path picturesFolder;
    // The file the last shared picture was saved as, or empty.
    const std::filesystem::path& LastSavedPicture() const { return lastSaved_; }

private:
    DesktopServices* Services();
    ScreenArea PortraitArea() const;
    void Later(std::function<void()> call) { due_.push_back(std::move(call)); }

    std::filesystem::path cacheFolder_;
    std::string gtkModule_;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<DesktopServices> services_;
    bool servicesTried_ = false;
    int picturesPicked_ = 0;
    ScreenArea webViewArea_;
    std::deque<std::function<void()>> due_;
    std::filesystem::path lastSaved_;
};

}  // namespace tolvani::engine
