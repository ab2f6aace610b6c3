/*
 * Answers device calls by recording events and keeping state in memory, with no real device behind
 * them. Web views and pictures take two steps: opening stores the handlers, and a later message,
 * answer or cancel takes them out, closes the request and only then calls back. Each kind of
 * request has a serial that rises with a new request; a DeviceRequest keeps the serial it was
 * given and acts only while it still matches and the request is open. Holders reach the platform
 * through a weak pointer, so they may outlive it.
 */
#include "engine/Platform.h"

#include <cctype>

#include "engine/EventLog.h"
#include "engine/Log.h"

namespace tolvani::engine {

void Platform::Vibrate() { EventLog::Instance().Record("vibrate"); }
void Platform::ShowToast(const std::string& text) { EventLog::Instance().Record("toast", text); }
void Platform::SetClipboard(const std::string& text) {
    clipboard_ = text;
    EventLog::Instance().Record("clipboard", text);
}
void Platform::Share(const ShareRequest& request) {
    EventLog::Instance().Record("share", nlohmann::json{{"text", request.text},
                                                        {"image", request.imagePath},
                                                        {"title", request.title},
                                                        {"subject", request.subject}});
}
std::string Platform::CaptureScreen(const std::string& pngFile) {
    // Without an installed capturer the call fails with this text; the outcome is recorded either
    // way, with an empty error on success.
    const std::string error = capturer_ ? capturer_(pngFile) : std::string("this app cannot draw");
    EventLog::Instance().Record("capture", nlohmann::json{{"file", pngFile}, {"error", error}});
    return error;
}
void Platform::RaiseToast(const std::string& text) {
    // Goes through the virtual ShowToast, so a backend's override runs before the toast is drawn.
    ShowToast(text);
    if (presentToast) presentToast(text);
}
void Platform::OpenBrowser(const std::string& url) { EventLog::Instance().Record("browser", url); }

std::string Platform::InstallPackage(const std::string& packagePath, const std::string& mimeType) {
    EventLog::Instance().Record("install", nlohmann::json(packagePath), nlohmann::json{{"type", mimeType}});
    return {};
}
bool Platform::IsWebAddress(const std::string& url) {
    const auto colon = url.find("://");
    if (colon == std::string::npos || url.size() == colon + 3) return false;
    std::string scheme = url.substr(0, colon);
    // std::tolower is undefined for negative values, which a plain char can hold, hence the cast
    // to unsigned char.
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "http" || scheme == "https";
}
void Platform::OpenWebView(const std::string& url, WebViewMessageHandler onMessage) {
    // A page address that names a file or a program's scheme would reach the device, not the web.
    if (!IsWebAddress(url)) {
        // Returns before any state changes, so a view that is already open keeps its address and
        // handler.
        Log::Warning("web view: refused to open a non-web address");
        EventLog::Instance().Record("webview-refused", url);
        return;
    }
    // Any later view is not the one an earlier holder opened.
    ++webViewSerial_;
    // An open view is replaced in place: its handler is dropped uncalled and no "webview-closed"
    // is recorded.
    webViewOpen_ = true;
    webViewUrl_ = url;
    onWebViewMessage_ = std::move(onMessage);
    EventLog::Instance().Record("webview", url);
}
void Platform::OpenWebView(const std::string& url, WebViewMessageHandler onMessage, DeviceRequest& holder) {
    // Ends the holder's earlier request while its serial still matches; done after the opening,
    // this could close the new view.
    holder.End();
    OpenWebView(url, std::move(onMessage));
    holder.platform_ = self_;
    holder.kind_ = DeviceRequest::Kind::webView;
    // The serial is raised here as well because it is private: an override of the virtual
    // OpenWebView cannot raise it. With the base version one held opening therefore adds two, say
    // 4 to 6, and the holder keeps 6.
    holder.serial_ = ++webViewSerial_;
}
void Platform::PickImage(const std::string& title, PickedHandler onPicked, std::function<void()> onFailed, DeviceRequest& holder) {
    holder.End();
    PickImage(title, std::move(onPicked), std::move(onFailed));
    holder.platform_ = self_;
    holder.kind_ = DeviceRequest::Kind::picker;
    holder.serial_ = ++pickerSerial_;
}
DeviceRequest::DeviceRequest(DeviceRequest&& other) noexcept
    : platform_(std::move(other.platform_)), kind_(other.kind_), serial_(other.serial_) {
    // The emptied source must not end the request when it is destroyed.
    other.kind_ = Kind::none;
}
DeviceRequest& DeviceRequest::operator=(DeviceRequest&& other) noexcept {
    if (this != &other) {
        // The request held so far ends before the new one is taken over; the self-check keeps a
        // self-move from ending its own request.
        End();
        platform_ = std::move(other.platform_);
        kind_ = other.kind_;
        serial_ = other.serial_;
        other.kind_ = Kind::none;
    }
    return *this;
}
bool DeviceRequest::Current() const {
    auto platform = platform_.lock();
    if (!platform || kind_ == Kind::none) return false;
    // The shared pointer holds a Platform*, so two dereferences are needed to reach the object.
    Platform& device = **platform;
    if (kind_ == Kind::webView) return device.webViewSerial_ == serial_ && device.WebViewOpen();
    return device.pickerSerial_ == serial_ && device.PickerOpen();
}
void DeviceRequest::End() {
    // Must be read before the fields below are cleared, since Current() depends on them. Clearing
    // them before acting makes a repeated End() do nothing.
    const bool current = Current();
    const Kind kind = kind_;
    auto platform = platform_.lock();
    kind_ = Kind::none;
    platform_.reset();
    if (!current) return;
    if (kind == Kind::webView) {
        (*platform)->CloseWebView();
    } else {
        (*platform)->onPicked_ = nullptr;
        (*platform)->onPickFailed_ = nullptr;
    }
}
void Platform::CloseWebView() {
    // Closing twice records a single event.
    if (!webViewOpen_) return;
    webViewOpen_ = false;
    webViewUrl_.clear();
    onWebViewMessage_ = nullptr;
    EventLog::Instance().Record("webview-closed");
}
void Platform::DeliverWebViewMessage(const std::string& message) {
    if (!webViewOpen_) return;
    // As the desktop view does: only a result ends the page; any other message is refused and
    // the page stays open.
    if (message != "sucess" && message != "failed" && message != "cancel") {
        EventLog::Instance().Record("webview-message-ignored", message);
        return;
    }
    // The handler may open another view, so it is taken out before the view closes.
    auto handler = std::move(onWebViewMessage_);
    // Closing after the handler ran would shut a view the handler had just opened.
    CloseWebView();
    if (handler) handler(message);
}
// Raising the serial makes the holder of a replaced request no longer current, so its End() leaves
// the new callbacks alone.
void Platform::PickImage(const std::string& title, PickedHandler onPicked, std::function<void()> onFailed) {
    // A second request replaces an unanswered one, as a phone's picker would come back to the front.
    ++pickerSerial_;
    onPicked_ = std::move(onPicked);
    onPickFailed_ = std::move(onFailed);
    EventLog::Instance().Record("picker", title);
}
void Platform::AnswerPicker(const std::string& pngPath) {
    auto handler = std::move(onPicked_);
    // Both callbacks are cleared before the call, so a picker opened by the handler keeps its own.
    // The explicit null is needed because a moved-from std::function has an unspecified value.
    onPicked_ = nullptr;
    onPickFailed_ = nullptr;
    if (handler) handler(pngPath);
}
void Platform::CancelPicker() {
    auto handler = std::move(onPickFailed_);
    // Clearing onPicked_ is what closes the picker for PickerOpen(), even when no failure callback
    // was given.
    onPicked_ = nullptr;
    onPickFailed_ = nullptr;
    if (handler) handler();
}
void Platform::ShowNotification(const std::string& title, const std::string& text, nlohmann::json additionalData,
                                std::vector<NotificationAction> actions) {
    nlohmann::json buttons = nlohmann::json::array();
    // Only the button ids are recorded, not their labels; with no actions the event carries an
    // empty array.
    for (const auto& action : actions) buttons.push_back(action.id);
    EventLog::Instance().Record("notification", nlohmann::json{{"title", title},
                                                               {"text", text},
                                                               {"data", std::move(additionalData)},
                                                               {"actions", std::move(buttons)}});
}
bool Platform::ClickNotification(const nlohmann::json& additionalData, const std::string& actionId) {
    // Without a handler the click is not recorded either.
    if (!onNotificationClick_) return false;
    EventLog::Instance().Record("notification-click", nlohmann::json{{"data", additionalData}, {"action", actionId}});
    // The handler may replace itself; it runs from a copy.
    auto handler = onNotificationClick_;
    handler(additionalData, actionId);
    return true;
}
void Platform::KeepScreenOn() { EventLog::Instance().Record("keep-screen-on"); }
void Platform::Quit() {
    quitRequested_ = true;
    EventLog::Instance().Record("quit");
}
bool Platform::HasPermission(const std::string& permission) const { return granted_.count(permission) > 0; }
void Platform::RequestPermission(const std::string& permission) {
    EventLog::Instance().Record("permission", permission);
    auto answer = permissionAnswers_.find(permission);
    // A permission with no preset answer is granted. A preset Deny adds nothing here, and
    // SetPermissionAnswer has already removed any earlier grant.
    if (answer == permissionAnswers_.end() || answer->second == PermissionAnswer::Grant) granted_.insert(permission);
}
void Platform::SetPermissionAnswer(const std::string& permission, PermissionAnswer answer) {
    permissionAnswers_[permission] = answer;
    if (answer == PermissionAnswer::Grant)
        granted_.insert(permission);
    else
        granted_.erase(permission);
}
void Platform::SetReachable(bool reachable) {
    // Only changes are recorded; the flag starts as true, so a first call with true leaves no
    // event.
    if (reachable == reachable_) return;
    reachable_ = reachable;
    EventLog::Instance().Record("network", std::string(reachable ? "on" : "off"));
}

}  // namespace tolvani::engine
