// PushManager over a recording push service: the start sequence, PUSHID, the one-instance rule
// and what opening a notification does for each method and button.

#include "services/PushManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/MemoryKeyValueStore.h"
#include "engine/headless/HeadlessApp.h"
#include "services/GameDefaults.h"
#include "services/SecurePrefs.h"

namespace tolvani {
namespace {

// Writes the calls that change something into one list of texts, so a test can compare their order
// across methods. The two queries are not recorded. No notification arrives by itself; the test
// plays it through the kept handlers.
class RecordingPushService : public PushService {
public:
    void SetLogLevel(PushLogLevel log, PushLogLevel alerts) override {
        calls.push_back("log " + std::to_string(static_cast<int>(log)) + " " + std::to_string(static_cast<int>(alerts)));
    }
    void Start(const std::string& applicationId, ReceivedHandler r, OpenedHandler o) override {
        calls.push_back("start " + applicationId);
        // Kept so that a test can call them in place of the service when a notification is
        // received or opened.
        onReceived = std::move(r);
        onOpened = std::move(o);
    }
    void SetForegroundDisplay(PushForegroundDisplay display) override {
        calls.push_back("display " + std::to_string(static_cast<int>(display)));
    }
    // Only the registration is recorded and the observer itself is dropped, so no change of
    // permission or subscription is ever reported to the manager.
    void AddPermissionObserver(std::function<void(bool)>) override { calls.push_back("permission observer"); }
    void AddSubscriptionObserver(std::function<void(const PushSubscriptionState&)>) override {
        calls.push_back("subscription observer");
    }
    void SendTag(const std::string& key, const std::string& value) override { calls.push_back("tag " + key + "=" + value); }
    PushSubscriptionState SubscriptionState() const override { return state; }
    bool PermissionGranted() const override { return true; }
    void ClearNotifications() override { calls.push_back("clear"); }

    std::vector<std::string> calls;
    // Set this before the manager starts, since the subscriber id is taken from it during the
    // start sequence.
    PushSubscriptionState state;
    ReceivedHandler onReceived;
    OpenedHandler onOpened;
};

class PushManagerTest : public ::testing::Test {
protected:
    // The start sequence stores PUSHID through the protected preferences, so a store and an
    // identifier must be attached before a manager runs.
    PushManagerTest() { SecurePrefs::Attach(&store, [] { return std::string("device-1"); }); }
    ~PushManagerTest() override { SecurePrefs::Attach(nullptr, {}); }

    // Puts the manager under the persistent root, loads a bare scene and runs one frame, in which
    // the start sequence takes place. Toasts go into a list instead of onto the screen. The
    // service state and any stored id have to be ready before this call.
    PushManager& StartManager() {
        auto* manager = app.Application().Persistent().Root().Add<engine::Element>("PushManager")->AddBehaviour<PushManager>(
            service, [this](const std::string& text) { toasts.push_back(text); });
        app.Application().RegisterScene(0, [](engine::Scene& scene) { scene.Root().Add<engine::Element>("Scene"); });
        app.Application().Start(0);
        app.RunFrame();
        return *manager;
    }

    engine::MemoryKeyValueStore store;
    engine::HeadlessApp app;
    RecordingPushService service;
    std::vector<std::string> toasts;
};

TEST_F(PushManagerTest, StartRunsTheServiceSequenceOnceAndStoresTheSubscriberId) {
    service.state = {true, "sub-42"};
    PushManager& manager = StartManager();
    EXPECT_EQ(PushManager::Instance, &manager);
    // The whole list is compared, so a step that is missing, doubled or out of order fails. The
    // observers have to be registered before the tag is sent, and clearing comes last.
    EXPECT_EQ(service.calls, (std::vector<std::string>{"log 6 0", std::string("start ") + PushManager::kDefaultApplicationId,
                                                        "display 2", "permission observer", "subscription observer",
                                                        "tag data=data", "clear"}));
    EXPECT_EQ(GameDefaults::PUSHID(), "sub-42");

    // A second manager (a scene carrying its own copy) removes itself and starts nothing.
    auto* element = app.Application().Persistent().Root().Add<engine::Element>("SecondPushManager");
    // The second manager shares the recording service, so any step it ran would show up in the
    // same list. It can do with an empty toast function because it does not get as far as using
    // one.
    element->AddBehaviour<PushManager>(service, PushManager::ToastFunction{});
    app.RunFrame();
    app.RunFrame();
    EXPECT_EQ(app.Application().Persistent().Root().Find("SecondPushManager"), nullptr);
    EXPECT_EQ(PushManager::Instance, &manager);
    // Still the 7 steps of the first manager, so the copy did not touch the service even in the
    // short time before it was removed.
    EXPECT_EQ(service.calls.size(), 7u);
}

TEST_F(PushManagerTest, AnEmptySubscriberIdKeepsTheStoredOne) {
    GameDefaults::PUSHID("earlier");
    service.state = {false, ""};
    PushManager& manager = StartManager();
    // An empty id is not written over the stored one, so a start without a subscription loses
    // nothing. GetPushID answers with the current state of the service instead, which is why it is
    // empty below.
    EXPECT_EQ(GameDefaults::PUSHID(), "earlier");
    EXPECT_EQ(manager.GetPushID(), "");
}

TEST_F(PushManagerTest, OnlyAJoinOpenedWithAButtonShowsItsRoom) {
    StartManager();
    struct Case {
        const char* data;
        const char* action;
        std::vector<std::string> toasts;
    } cases[] = {
        {R"({"method":"join","room":"812"})", "allow", {"812"}},
        {R"({"method":"join","room":"812"})", "deny", {"812"}},
        {R"({"method":"join","room":"812"})", "", {}},
        {R"({"method":"join","room":"812"})", "later", {}},
        {R"({"method":"joinrequest","room":"812"})", "allow", {}},
        {R"({"method":"joinrequest","room":"812"})", "deny", {}},
        {R"({"method":"dance","room":"812"})", "allow", {}},
        {R"({"room":"812"})", "allow", {}},
        {"null", "allow", {}},
        {R"([1,2])", "allow", {}},
    };
    // A toast needs the method to be exactly "join" and the action to be "allow" or "deny", and
    // both buttons give the same room. Opening the notification itself gives an empty action and
    // no toast. The last two payloads are not objects; looking up a key in them with at or value
    // would throw, so they have to be handled without that.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.data) + " / " + c.action);
        toasts.clear();
        // The handler is called directly and the toasts are read with no frame in between, so the
        // manager must react within the call.
        service.onOpened({{"Room invitation", nlohmann::json::parse(c.data)}, c.action});
        EXPECT_EQ(toasts, c.toasts);
    }
    // A received notification is only logged.
    toasts.clear();
    // The payload has the method and room that would give a toast when opened, which leaves the
    // way it arrived as the only difference.
    service.onReceived({"body", nlohmann::json::parse(R"({"method":"join","room":"9"})")});
    EXPECT_TRUE(toasts.empty());
}

}  // namespace
}  // namespace tolvani
