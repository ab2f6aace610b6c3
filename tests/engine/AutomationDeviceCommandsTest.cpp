// The recording backend's web view and notification paths, driven by the automation commands a
// test script uses.

#include <gtest/gtest.h>

#include "engine/EventLog.h"
#include "engine/headless/Automation.h"
#include "engine/headless/HeadlessApp.h"

using namespace tolvani::engine;

namespace {

// Checks the device side of a headless app: web view, notification taps, image picker, and the
// request objects that tie an open view or picker to a holder. Tests open things through the
// device directly, then mostly answer them with text commands to the automation object, which
// reports the outcome as JSON. Two kinds of evidence are compared: what the game's callbacks
// received, and what was written to the event log. That log is one shared instance, so the fixture
// empties it around each test.
class DeviceCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty scene is enough to start the application; no game interface is built.
        app.Application().RegisterScene(0, [](Scene&) {});
        app.Application().Start(0);
        // Clearing comes after the start, so entries logged while starting cannot upset the exact
        // lists compared later.
        EventLog::Instance().Clear();
    }
    void TearDown() override { EventLog::Instance().Clear(); }

    // Collects the details of matching entries in log order, giving an empty array when there are
    // none.
    nlohmann::json Events(const std::string& kind) {
        nlohmann::json found = nlohmann::json::array();
        for (const auto& entry : EventLog::Instance().Peek())
            if (entry["kind"] == kind) found.push_back(entry["detail"]);
        return found;
    }

    HeadlessApp app;
    // Built from the app, so it must stay declared after it: members are constructed in
    // declaration order and destroyed in reverse.
    Automation automation{app};
};

TEST_F(DeviceCommands, WebViewShowsItsAddressAndHandsThePageMessageOnOnce) {
    EXPECT_EQ(automation.Execute("webview")["url"], nullptr);
    std::vector<std::string> messages;
    app.Device().OpenWebView("http://127.0.0.1:4100/testtxn/100001",
                             [&](const std::string& message) { messages.push_back(message); });
    EXPECT_EQ(automation.Execute("webview")["url"], "http://127.0.0.1:4100/testtxn/100001");
    EXPECT_EQ(Events("webview"), nlohmann::json::array({"http://127.0.0.1:4100/testtxn/100001"}));

    // An unaccepted word leaves the view open, which is why the next command can still succeed.
    // The accepted word is matched in exactly this spelling.
    EXPECT_FALSE(automation.Execute("webview message paid")["ok"]);
    EXPECT_TRUE(automation.Execute("webview message sucess")["ok"]);
    EXPECT_EQ(messages, std::vector<std::string>{"sucess"});
    EXPECT_FALSE(app.Device().WebViewOpen());
    EXPECT_EQ(automation.Execute("webview")["url"], nullptr);
    // The view is gone: a second message has no page to come from.
    EXPECT_FALSE(automation.Execute("webview message failed")["ok"]);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(DeviceCommands, WebViewOpensOnlyWebAddresses) {
    struct Case {
        std::string url;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"https://pay.example/testtxn/1", true}, {"HTTP://127.0.0.1/x", true},  {"file:///etc/passwd", false},
        {"tolvani://sucess", false},             {"javascript:alert(1)", false}, {"http://", false},
        {"", false},                             {"intent://scan#Intent;end", false},
    };
    for (const auto& c : cases) {
        app.Device().OpenWebView(c.url, {});
        EXPECT_EQ(app.Device().WebViewOpen(), c.opens) << c.url;
        if (!c.opens) {
            EXPECT_EQ(Events("webview-refused").back(), c.url);
        }
        // Closing after each case keeps a view left from an accepted address from making the next
        // refused one look open.
        app.Device().CloseWebView();
    }
}

TEST_F(DeviceCommands, NotificationTapHandsTheAdditionalDataToTheGame) {
    EXPECT_FALSE(automation.Execute("notify click {\"method\":\"invite\"}")["ok"]) << "no handler is set yet";
    std::vector<nlohmann::json> taps;
    std::vector<std::string> actions;
    app.Device().SetNotificationClickHandler([&](const nlohmann::json& data, const std::string& action) {
        taps.push_back(data);
        actions.push_back(action);
    });
    app.Device().ShowNotification("Invitation", "Join my table", {{"method", "invite"}, {"room", "R42"}});
    EXPECT_EQ(Events("notification").at(0)["data"]["room"], "R42");

    struct Case {
        std::string arguments;
        bool ok;
    };
    // A click needs a JSON object; a press needs a button name and then the object. An array,
    // cut-off JSON, a missing part or an unknown verb is refused.
    const std::vector<Case> cases = {
        {"click {\"method\":\"invite\",\"room\":\"R42\"}", true},
        {"press allow {\"method\":\"invite\",\"room\":\"R42\"}", true},
        {"press {\"method\":\"invite\"}", false},
        {"press allow", false},
        {"click [1,2]", false},
        {"click {\"method\":", false},
        {"click", false},
        {"tap {}", false},
    };
    for (const auto& c : cases) EXPECT_EQ(automation.Execute("notify " + c.arguments)["ok"], c.ok) << c.arguments;
    // Of the eight commands two are accepted, so a count of two also shows that neither the
    // refused ones nor showing the notification called the handler. It is an assertion because the
    // next check indexes the list.
    ASSERT_EQ(taps.size(), 2u);
    EXPECT_EQ(taps[0], (nlohmann::json{{"method", "invite"}, {"room", "R42"}}));
    EXPECT_EQ(actions, (std::vector<std::string>{"", "allow"})) << "a body tap presses no button";
}

TEST_F(DeviceCommands, PickerCommandsNeedAnOpenPicker) {
    EXPECT_FALSE(automation.Execute("pick cancel")["ok"]);
    int failures = 0;
    app.Device().PickImage("Select Image", [](const std::string&) { FAIL() << "nothing was picked"; }, [&] { ++failures; });
    EXPECT_EQ(Events("picker"), nlohmann::json::array({"Select Image"}));
    // A failed pick keeps the picker open, so the cancel below still has something to answer.
    EXPECT_FALSE(automation.Execute("pick /tmp/x.png")["ok"]) << "this app has no picture converter";
    EXPECT_TRUE(app.Device().PickerOpen());
    EXPECT_EQ(automation.Execute("pick cancel")["picked"], false);
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(app.Device().PickerOpen());
}

// A request held by its opener ends with the opener: the view it opened closes, the picker's
// answer goes nowhere. A later request of someone else is left alone.
TEST_F(DeviceCommands, HeldRequestsEndWithTheirHolder) {
    Platform& device = app.Device();
    {
        DeviceRequest page;
        device.OpenWebView("https://pay.test/1", [](const std::string&) { FAIL() << "no message after the holder ended"; }, page);
        EXPECT_TRUE(page.Current());
    }
    EXPECT_FALSE(device.WebViewOpen());

    DeviceRequest first;
    device.OpenWebView("https://pay.test/first", {}, first);
    DeviceRequest second;
    device.OpenWebView("https://pay.test/second", {}, second);
    // Opening the second view took over from the first request, so ending the first must not close
    // what is now showing.
    EXPECT_FALSE(first.Current());
    first.End();
    EXPECT_TRUE(device.WebViewOpen()) << "the second view is not the first holder's";
    // Moving hands over the hold on the view: the emptied request is no longer current and ending
    // it does nothing, while ending the new holder closes the view.
    DeviceRequest moved = std::move(second);
    EXPECT_FALSE(second.Current());
    second.End();
    EXPECT_TRUE(device.WebViewOpen());
    moved.End();
    EXPECT_FALSE(device.WebViewOpen());

    // A refused address opens nothing, so its holder closes nothing either.
    DeviceRequest refused;
    device.OpenWebView("file:///etc/passwd", {}, refused);
    EXPECT_FALSE(refused.Current());

    int answers = 0;
    {
        DeviceRequest picker;
        // Both callbacks raise the same counter, so zero at the end proves that neither success
        // nor failure was reported, even after the late answer and cancel.
        device.PickImage("Select Image", [&](const std::string&) { ++answers; }, [&] { ++answers; }, picker);
        EXPECT_TRUE(device.PickerOpen());
    }
    EXPECT_FALSE(device.PickerOpen());
    device.AnswerPicker("/tmp/x.png");
    device.CancelPicker();
    EXPECT_EQ(answers, 0);
}

}  // namespace
