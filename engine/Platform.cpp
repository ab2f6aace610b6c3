#include "engine/Platform.h"

#include "engine/EventLog.h"

namespace tolvani::engine {

void Platform::Vibrate() { EventLog::Instance().Record("vibrate"); }
void Platform::ShowToast(const std::string& text) { EventLog::Instance().Record("toast", text); }
void Platform::SetClipboard(const std::string& text) {
    clipboard_ = text;
    EventLog::Instance().Record("clipboard", text);
}
void Platform::Share(const std::string& text, const std::string& imagePath) {
    EventLog::Instance().Record("share", nlohmann::json{{"text", text}, {"image", imagePath}});
}
void Platform::OpenBrowser(const std::string& url) { EventLog::Instance().Record("browser", url); }
void Platform::OpenWebView(const std::string& url) { EventLog::Instance().Record("webview", url); }
void Platform::CloseWebView() { EventLog::Instance().Record("webview-closed"); }
void Platform::Quit() {
    quitRequested_ = true;
    EventLog::Instance().Record("quit");
}
bool Platform::HasPermission(const std::string& permission) const { return granted_.count(permission) > 0; }
void Platform::RequestPermission(const std::string& permission) {
    EventLog::Instance().Record("permission", permission);
    granted_.insert(permission);
}
void Platform::SetReachable(bool reachable) {
    if (reachable == reachable_) return;
    reachable_ = reachable;
    EventLog::Instance().Record("network", std::string(reachable ? "on" : "off"));
}

}  // namespace tolvani::engine
