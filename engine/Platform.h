#pragma once
// Device services outside the element tree. This base class is the test backend: it records
// every request in the EventLog and keeps the state a test can read. The desktop backend
// overrides what the machine can really do (clipboard, system browser).

#include <functional>
#include <set>
#include <string>

namespace tolvani::engine {

class Platform {
public:
    virtual ~Platform() = default;

    virtual void Vibrate();
    virtual void ShowToast(const std::string& text);
    virtual void SetClipboard(const std::string& text);
    virtual std::string Clipboard() const { return clipboard_; }
    // The share sheet: a text, and optionally a picture file to share with it.
    virtual void Share(const std::string& text, const std::string& imagePath = {});
    // Opens an address in the system browser. The address is passed as one argument to the
    // browser program, never through a shell.
    virtual void OpenBrowser(const std::string& url);
    // The in-app web view over the game's portrait area. When the page ends the view with one of
    // its result messages ("sucess", "failed", "cancel"), onMessage runs on the frame thread with
    // that text after the view has cleared its cache and closed.
    using WebViewMessageHandler = std::function<void(const std::string& message)>;
    virtual void OpenWebView(const std::string& url, WebViewMessageHandler onMessage = {});
    virtual void CloseWebView();
    // The gallery picture picker. Later, on the frame thread, exactly one callback runs: onPicked
    // with the path of a PNG file whose longest side is at most 1024 px, or onFailed when the user
    // cancelled or the file was not a readable picture.
    using PickedHandler = std::function<void(const std::string& pngPath)>;
    virtual void PickImage(const std::string& title, PickedHandler onPicked, std::function<void()> onFailed);
    virtual void Quit();
    // Keeps the screen from dimming or sleeping while the app runs (the title screen asks).
    virtual void KeepScreenOn();
    // Runtime permissions (the microphone for voice chat). A desktop grants them once asked.
    virtual bool HasPermission(const std::string& permission) const;
    virtual void RequestPermission(const std::string& permission);

    // The network-reachability flag.
    bool Reachable() const { return reachable_; }
    void SetReachable(bool reachable);

    bool QuitRequested() const { return quitRequested_; }

    // Test hooks of this recording backend: answer the open web view or picker as a user would.
    bool WebViewOpen() const { return webViewOpen_; }
    void DeliverWebViewMessage(const std::string& message);
    bool PickerOpen() const { return static_cast<bool>(onPicked_); }
    void AnswerPicker(const std::string& pngPath);
    void CancelPicker();

protected:
    std::string clipboard_;
    std::set<std::string> granted_;
    bool reachable_ = true;
    bool quitRequested_ = false;
    bool webViewOpen_ = false;
    WebViewMessageHandler onWebViewMessage_;
    PickedHandler onPicked_;
    std::function<void()> onPickFailed_;
};

}  // namespace tolvani::engine
