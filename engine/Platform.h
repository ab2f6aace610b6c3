#pragma once
// Device services outside the element tree. This base class is the test backend: it records
// every request in the EventLog and keeps the state a test can read. The desktop backend
// overrides what the machine can really do (clipboard, system browser, and through GTK the web
// view, the picture picker and notifications).

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tolvani::engine {

class Platform;

// A device request (a web view, a picker) held by whoever opened it. Ending the holder (destroying
// it, or End()) closes the web view it opened, or forgets the picker's answer, if that request is
// still the device's current one; a later request of someone else is left alone. Move-only.
class DeviceRequest {
public:
    DeviceRequest() = default;
    DeviceRequest(const DeviceRequest&) = delete;
    DeviceRequest& operator=(const DeviceRequest&) = delete;
    DeviceRequest(DeviceRequest&& other) noexcept;
    DeviceRequest& operator=(DeviceRequest&& other) noexcept;
    ~DeviceRequest() { End(); }
    void End();
    // Whether the request is still the device's current one of its kind.
    bool Current() const;

private:
    friend class Platform;
    enum class Kind { none, webView, picker };
    std::weak_ptr<Platform*> platform_;
    Kind kind_ = Kind::none;
    std::uint64_t serial_ = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    virtual void Vibrate();
    virtual void ShowToast(const std::string& text);
    virtual void SetClipboard(const std::string& text);
    virtual std::string Clipboard() const { return clipboard_; }
    // The share sheet: a title for the sheet, the text, a subject (for mail-like targets) and
    // optionally a picture file to share with it.
    struct ShareRequest {
        std::string title;
        std::string text;
        std::string subject;
        std::string imagePath;
    };
    virtual void Share(const ShareRequest& request);
    void Share(const std::string& text, const std::string& imagePath = {}) { Share(ShareRequest{{}, text, {}, imagePath}); }
    // Captures the game's current frame (drawn off-screen, never the desktop) into a PNG file.
    // Returns an error text, or empty on success. The app's drawing backend installs how.
    using ScreenCapturer = std::function<std::string(const std::string& pngFile)>;
    void SetScreenCapturer(ScreenCapturer capturer) { capturer_ = std::move(capturer); }
    std::string CaptureScreen(const std::string& pngFile);
    // Draws a toast the device raises by itself (where a shared picture was saved). The app's
    // toast layer installs it; without one the toast is only recorded.
    std::function<void(const std::string& text)> presentToast;
    // Opens an address in the system browser. The address is passed as one argument to the
    // browser program, never through a shell.
    virtual void OpenBrowser(const std::string& url);
    // Hands a saved app package to the system's installer (on a desktop: the handler the system
    // has for the file's type). The path goes to the handler as one argument, never through a
    // shell. Returns an error text, or empty once the handler was started; what the user then
    // decides is not reported back.
    virtual std::string InstallPackage(const std::string& packagePath, const std::string& mimeType);
    // The in-app web view over the game's portrait area. When the page ends the view with one of
    // its result messages ("sucess", "failed", "cancel"), onMessage runs on the frame thread with
    // that text after the view has cleared its cache and closed. Only http and https addresses
    // open; anything else is refused and logged. Closed by the user, the view delivers nothing.
    using WebViewMessageHandler = std::function<void(const std::string& message)>;
    virtual void OpenWebView(const std::string& url, WebViewMessageHandler onMessage = {});
    // The same, held by the opener: the view closes when `holder` ends (its screen is gone).
    void OpenWebView(const std::string& url, WebViewMessageHandler onMessage, DeviceRequest& holder);
    virtual void CloseWebView();
    // The gallery picture picker. Later, on the frame thread, exactly one callback runs: onPicked
    // with the path of a PNG file whose longest side is at most 1024 px, or onFailed when the user
    // cancelled or the file was not a readable picture.
    using PickedHandler = std::function<void(const std::string& pngPath)>;
    virtual void PickImage(const std::string& title, PickedHandler onPicked, std::function<void()> onFailed);
    // The same, held by the opener: once `holder` ends, neither callback runs.
    void PickImage(const std::string& title, PickedHandler onPicked, std::function<void()> onFailed, DeviceRequest& holder);
    // A desktop notification (a push message shown to the user), with its action buttons. A click
    // on it hands `additionalData` (the keys "method" and "room") to the click handler, on the
    // frame thread, with the pressed button's id, or an empty id for a click on its body.
    struct NotificationAction {
        std::string id;
        std::string label;
    };
    virtual void ShowNotification(const std::string& title, const std::string& text, nlohmann::json additionalData,
                                  std::vector<NotificationAction> actions = {});
    using NotificationClickHandler =
        std::function<void(const nlohmann::json& additionalData, const std::string& actionId)>;
    void SetNotificationClickHandler(NotificationClickHandler handler) { onNotificationClick_ = std::move(handler); }
    virtual void Quit();
    // Called by the frame loop once a frame, before the app's frame: a backend delivers here what
    // its device services finished (page results, picked pictures, notification clicks).
    virtual void Poll() {}
    // Keeps the screen from dimming or sleeping while the app runs (the title screen asks).
    virtual void KeepScreenOn();
    // Runtime permissions (the microphone for voice chat). A desktop grants them once asked,
    // unless an answer was set for the permission: then a request gets that answer.
    virtual bool HasPermission(const std::string& permission) const;
    virtual void RequestPermission(const std::string& permission);
    // Sets what the user answers for this permission, now and at later requests (the automation
    // command `permission grant|deny NAME`). Denying also takes back a granted permission.
    enum class PermissionAnswer { Grant, Deny };
    void SetPermissionAnswer(const std::string& permission, PermissionAnswer answer);

    // The network-reachability flag.
    bool Reachable() const { return reachable_; }
    void SetReachable(bool reachable);

    bool QuitRequested() const { return quitRequested_; }

    // Test hooks of this recording backend: answer the open web view or picker as a user would.
    bool WebViewOpen() const { return webViewOpen_; }
    const std::string& WebViewUrl() const { return webViewUrl_; }
    void DeliverWebViewMessage(const std::string& message);
    bool PickerOpen() const { return static_cast<bool>(onPicked_); }
    void AnswerPicker(const std::string& pngPath);
    void CancelPicker();
    // A tap on a shown notification's body (no action id) or on one of its buttons; false when no
    // handler is set.
    bool ClickNotification(const nlohmann::json& additionalData, const std::string& actionId = {});

    // An http or https address: the only kind the web view loads.
    static bool IsWebAddress(const std::string& url);

protected:
    // Records a toast and draws it through presentToast.
    void RaiseToast(const std::string& text);

    std::string clipboard_;
    std::set<std::string> granted_;
    std::map<std::string, PermissionAnswer> permissionAnswers_;
    ScreenCapturer capturer_;
    bool reachable_ = true;
    bool quitRequested_ = false;
    bool webViewOpen_ = false;
    std::string webViewUrl_;
    WebViewMessageHandler onWebViewMessage_;
    PickedHandler onPicked_;
    std::function<void()> onPickFailed_;
    NotificationClickHandler onNotificationClick_;

private:
    friend class DeviceRequest;
    // Held requests name the platform through this; it expires with the platform.
    std::shared_ptr<Platform*> self_ = std::make_shared<Platform*>(this);
    std::uint64_t webViewSerial_ = 0;
    std::uint64_t pickerSerial_ = 0;
};

}  // namespace tolvani::engine
