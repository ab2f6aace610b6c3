// The stand-in push service's client over a scripted HTTP client and Socket.IO server:
// registration, the key kept for the next run, a refused subscription, and notifications as the
// service (or anyone posing as it) may send them.

#include "services/StandInPushService.h"

#include <gtest/gtest.h>

#include "engine/Clock.h"
#include "engine/EventLog.h"
#include "engine/MemoryKeyValueStore.h"
#include "net/FakeHttpClient.h"
#include "net/FakeSocketIoClient.h"
#include "services/SecurePrefs.h"

namespace tolvani {
namespace {

class StandInPushServiceTest : public ::testing::Test {
protected:
    StandInPushServiceTest() {
        SecurePrefs::Attach(&store, [] { return std::string("device-1"); });
        auto fake = std::make_unique<net::FakeSocketIoClient>(clock);
        // The service takes ownership of the fake client. This pointer is kept for scripting and
        // is good only while that service lives.
        socket = fake.get();
        service = std::make_unique<StandInPushService>("http://push.test", http, std::move(fake), platform);
    }
    ~StandInPushServiceTest() override {
        // The service goes first, while the store is still attached. Left to member destruction,
        // it would outlive the detaching on the next line.
        service.reset();
        SecurePrefs::Attach(nullptr, {});
    }
    void StartService() {
        service->Start("b51e0d94-2a7c-4f63-a8e1-59c3f7d2064e", [this](const PushNotification& n) { received.push_back(n); },
                       [this](const PushOpenedResult& r) { opened.push_back(r); });
    }
    // HTTP is polled before the service, so an answer delivered in a round can be acted on in that
    // same round. The repeated rounds let a step that one poll sets off be completed by a later
    // one.
    void Run() {
        for (int i = 0; i < 3; ++i) {
            http.Poll();
            service->Poll();
        }
    }
    // Registers (scripted answer) and acknowledges the subscription.
    void Subscribe(const char* id = "sub-1") {
        // The answer is scripted before the service starts, so it is waiting when the registration
        // goes out. The first Run() carries the service from registration to sending subscribe,
        // and the second lets it take in the acknowledgement.
        http.Script("/players", {nlohmann::json{{"status", 1}, {"id", id}, {"key", "k-1"}}.dump(), "", 200});
        StartService();
        Run();
        // A fatal failure here leaves only this helper. The calling test goes on, and its own
        // checks then fail as well.
        ASSERT_TRUE(socket->AnswerLast("subscribe", {{"status", 1}}));
        Run();
    }

    engine::VirtualClock clock;
    engine::MemoryKeyValueStore store;
    net::FakeHttpClient http;
    engine::Platform platform;
    net::FakeSocketIoClient* socket = nullptr;
    std::unique_ptr<StandInPushService> service;
    std::vector<PushNotification> received;
    std::vector<PushOpenedResult> opened;
};

TEST_F(StandInPushServiceTest, RegistersOnceAndPresentsTheKeptKeyAtTheNextRun) {
    Subscribe();
    EXPECT_EQ(*http.Last("/players")->form.Find("app_id"), "b51e0d94-2a7c-4f63-a8e1-59c3f7d2064e");
    EXPECT_EQ(socket->LastSent("subscribe")->data, (nlohmann::json{{"id", "sub-1"}, {"key", "k-1"}}));
    EXPECT_TRUE(service->SubscriptionState().subscribed);
    EXPECT_EQ(service->SubscriptionState().userId, "sub-1");

    // The next run: no registration, the same subscriber.
    auto fake = std::make_unique<net::FakeSocketIoClient>(clock);
    socket = fake.get();
    // The store belongs to the fixture and outlives the replaced service, so the new one finds
    // what the first one kept, as after a restart of the app.
    service = std::make_unique<StandInPushService>("http://push.test", http, std::move(fake), platform);
    // Counted before the new service starts, so an equal count afterwards means that it sent no
    // HTTP request at all.
    const std::size_t requests = http.Requests().size();
    StartService();
    Run();
    EXPECT_EQ(http.Requests().size(), requests);
    EXPECT_EQ(socket->LastSent("subscribe")->data, (nlohmann::json{{"id", "sub-1"}, {"key", "k-1"}}));
}

TEST_F(StandInPushServiceTest, ARefusedSubscriptionRegistersAgainAndAFailedRegistrationLeavesNoId) {
    // A subscription kept from an earlier run, which the service (restarted since) no longer knows.
    SecurePrefs::SetString(StandInPushService::kSubscriberKey, "sub-old");
    // With both the id and the key in place the service goes straight to subscribing, which is why
    // no request has been made after the first Run().
    SecurePrefs::SetString(StandInPushService::kSecretKey, "k-old");
    StartService();
    Run();
    EXPECT_TRUE(http.Requests().empty());
    ASSERT_TRUE(socket->AnswerLast("subscribe", {{"status", 0}, {"message", "Unknown subscriber"}}));
    // A failed transfer: no body, an error text and status 0. It is scripted before Run() because
    // the rounds that handle the refusal also send the new registration.
    http.Script("/players", {"", "Couldn't connect to server", 0});
    Run();
    EXPECT_NE(http.Last("/players"), nullptr);
    EXPECT_EQ(service->SubscriptionState().userId, "");
    EXPECT_FALSE(service->SubscriptionState().subscribed);
    std::string kept;
    // Either outcome passes, an entry that is gone or one that is kept but empty. What must not
    // remain is the refused id.
    EXPECT_FALSE(SecurePrefs::GetString(StandInPushService::kSubscriberKey, kept) && !kept.empty()) << kept;
}

TEST_F(StandInPushServiceTest, AfterADroppedConnectionTheDeviceSubscribesAgain) {
    Subscribe();
    socket->DropConnection();
    Run();
    EXPECT_FALSE(service->SubscriptionState().subscribed);
    socket->RestoreConnection();
    // Time moves in single steps of the virtual clock, with polling after each, so the reconnect
    // can happen whenever it falls due. The bound of 60 keeps a client that never reconnects from
    // hanging the test.
    for (int i = 0; i < 60 && socket->State() != net::ConnectionState::Connected; ++i) {
        clock.Advance(1);
        Run();
    }
    ASSERT_TRUE(socket->AnswerLast("subscribe", {{"status", 1}}));
    Run();
    EXPECT_TRUE(service->SubscriptionState().subscribed);
    // The one request is the registration made by Subscribe(), so the reconnect used the id and
    // key already held.
    EXPECT_EQ(http.Requests().size(), 1u) << "no second registration";
}

TEST_F(StandInPushServiceTest, NotificationsOfAnyShapeAreHandledAndOnlyTheirOwnButtonsCountAsPressed) {
    Subscribe();
    // Take() empties the log, so the events taken further down are those of these payloads and not
    // of the subscription.
    engine::EventLog::Instance().Take();
    const nlohmann::json invitation = {{"method", "join"}, {"room", "812"}};
    const nlohmann::json payloads[] = {
        "text",
        nlohmann::json::array({1, 2}),
        {{"title", 5}, {"body", nullptr}, {"data", "x"}, {"buttons", "allow"}},
        {{"title", "Room invitation"}, {"body", "Come"}, {"data", invitation}, {"buttons", {{{"id", "allow"}}, {{"id", "deny"}}}}},
    };
    for (const auto& payload : payloads) socket->Deliver("notification", payload);
    Run();
    // Of the four payloads, the text and the array are not objects and are dropped. The object
    // whose fields all have the wrong type is still delivered, with null data, as received[0], and
    // the invitation follows as received[1].
    ASSERT_EQ(received.size(), 2u);
    EXPECT_TRUE(received[0].additionalData.is_null());
    EXPECT_EQ(received[1].body, "Come");
    EXPECT_EQ(received[1].additionalData, invitation);

    const nlohmann::json shown = engine::EventLog::Instance().Take();
    bool offered = false;
    for (const auto& event : shown)
        if (event["kind"] == "notification")
            offered |= event["detail"]["actions"] == nlohmann::json::array({"allow", "deny"});
    EXPECT_TRUE(offered) << "the notification is shown with its two buttons: " << shown.dump();

    struct Case {
        nlohmann::json data;
        std::string pressed;
        std::string opensWith;
    };
    const Case cases[] = {
        {invitation, "", ""},            // a tap on the body presses no button
        {invitation, "deny", "deny"},
        {invitation, "allow", "allow"},
        {invitation, "join-now", ""},    // not one of its buttons
        {{{"method", "join"}, {"room", "999"}}, "allow", ""},  // never shown
    };
    // No Run() comes between the click and the check, so the click has to reach the opened
    // callback at once. The click that matches no shown notification is reported too, but with no
    // button: room 999 differs from the 812 that was shown.
    for (const auto& c : cases) {
        ASSERT_TRUE(platform.ClickNotification(c.data, c.pressed));
        EXPECT_EQ(opened.back().actionId, c.opensWith) << c.pressed;
    }
    // The click passes only the data and the button, so the body text must have been found again
    // from the notification received earlier.
    EXPECT_EQ(opened[0].notification.body, "Come");
}

}  // namespace
}  // namespace tolvani
