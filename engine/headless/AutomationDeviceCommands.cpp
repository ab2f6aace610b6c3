// The automation commands that answer the device services as a user would: the picture
// picker, the in-app web view and a tap on a notification.
#include "engine/EventLog.h"
#include "engine/headless/Automation.h"

namespace tolvani::engine {
namespace {

nlohmann::json Fail(const std::string& error) { return {{"ok", false}, {"error", error}}; }

// "press allow {...}" -> "press", "allow {...}".
std::pair<std::string, std::string> FirstWord(const std::string& text) {
    const auto start = text.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    const auto end = text.find(' ', start);
    if (end == std::string::npos) return {text.substr(start), {}};
    return {text.substr(start, end - start), text.substr(end + 1)};
}

}  // namespace

// Needs a picker that the app has already opened. The word cancel is taken before any file, so a
// picture of exactly that name cannot be picked.
nlohmann::json Automation::Pick(const std::string& rest) {
    Platform& device = app_.Device();
    if (rest.empty()) return Fail("pick needs a file or cancel");
    if (!device.PickerOpen()) return Fail("no picture picker is open");
    if (rest == "cancel") {
        device.CancelPicker();
        app_.RunFrame();
        return {{"ok", true}, {"picked", false}};
    }
    // Checked only after cancel, which therefore works without a converter.
    if (!convertPicture) return Fail("this app cannot read pictures");
    const nlohmann::json picture = convertPicture(rest);
    if (picture.contains("error")) {
        // A file that is no readable picture fails the picker, as on the device; the command
        // itself was served.
        device.CancelPicker();
        app_.RunFrame();
        return {{"ok", true}, {"picked", false}, {"reason", picture["error"]}};
    }
    device.AnswerPicker(picture.value("file", ""));
    app_.RunFrame();
    // The reply starts as the converter's answer, so its file and size reach the caller along with
    // the two flags.
    nlohmann::json reply = picture;
    reply["ok"] = true;
    reply["picked"] = true;
    return reply;
}

nlohmann::json Automation::WebView(const std::string& rest) {
    Platform& device = app_.Device();
    if (rest.empty()) {
        if (!device.WebViewOpen()) return {{"ok", true}, {"url", nullptr}};
        return {{"ok", true}, {"url", device.WebViewUrl()}};
    }
    const std::string prefix = "message ";
    // rfind with position 0 tests only the start of the text, so it acts as a prefix check.
    if (rest.rfind(prefix, 0) != 0) return Fail("webview takes no argument, or message sucess|failed|cancel");
    const std::string message = rest.substr(prefix.size());
    // The word is compared and delivered exactly as written; sucess must keep this spelling, which
    // the command list in the header also uses.
    if (message != "sucess" && message != "failed" && message != "cancel")
        return Fail("a page message is sucess, failed or cancel");
    if (!device.WebViewOpen()) return Fail("no web view is open");
    device.DeliverWebViewMessage(message);
    app_.RunFrame();
    return {{"ok", true}};
}

nlohmann::json Automation::Notify(const std::string& rest) {
    // "click DATA" taps the notification's body; "press ACTION DATA" one of its buttons.
    auto [verb, arguments] = FirstWord(rest);
    std::string action;
    if (verb == "press") {
        auto [id, data] = FirstWord(arguments);
        if (id.empty() || id.front() == '{') return Fail("notify press needs a button id, then DATA");
        action = id;
        arguments = data;
    } else if (verb != "click") {
        return Fail("notify takes click DATA or press ACTION DATA");
    }
    const nlohmann::json data = nlohmann::json::parse(arguments, nullptr, false);
    if (!data.is_object()) return Fail("notify needs a JSON object, such as {\"method\":\"invite\",\"room\":\"R1\"}");
    if (!app_.Device().ClickNotification(data, action)) return Fail("nothing in the app handles notification taps");
    app_.RunFrame();
    return {{"ok", true}};
}

}  // namespace tolvani::engine
