// The protocol core under a hostile or careless server: late news of abandoned connections, more
// events than a frame has time for, a backlog that never drains, absurd ping settings.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/Log.h"
#include "net/FakeSocketIoClient.h"

namespace tolvani::net {
namespace {

using nlohmann::json;

// Real time as Poll() sees it for its budget: every reading moves it on by one step.
class TickingClock final : public engine::Clock {
public:
    // A step of 0 makes a clock that stands still, so a budget measured on it is never used up.
    explicit TickingClock(double step) : step_(step) {}
    // Returns the reading from before the step, so the first is 0 and the n-th is (n - 1) * step.
    // Reading moves now_, which is why that field is mutable.
    double Now() const override {
        double now = now_;
        now_ += step_;
        return now;
    }

private:
    double step_;
    mutable double now_ = 0;
};

class SocketIoCoreLoadTest : public ::testing::Test {
protected:
    // The order of these fields matters at the end of a test: members are destroyed in reverse, so
    // the subscriptions, whose handlers write to events, go before events and the client, and the
    // client goes before the clock it was given.
    engine::VirtualClock clock;
    std::unique_ptr<FakeSocketIoClient> client;
    std::vector<std::string> events;
    std::vector<Subscription> subscriptions;

    // Does not empty events; ConnectNow does that. The old subscriptions go first, while the
    // client they came from still exists, since the assignment destroys it.
    void MakeClient(SocketIoOptions options = FakeSocketIoClient::DefaultOptions()) {
        subscriptions.clear();
        client = std::make_unique<FakeSocketIoClient>(clock, options);
        for (std::string name : {"connect", "disconnect", "connect_error"}) {
            subscriptions.push_back(client->On(name, [this, name](const json& data) {
                // Null data leaves the bare name, a string is added without quotes and other data
                // as JSON, as in "disconnect flood" and "connect_error {"message":"timeout"}".
                events.push_back(data.is_null() ? name : name + " " + (data.is_string() ? data.get<std::string>() : data.dump()));
            }));
        }
    }
    void ConnectNow() {
        client->Connect();
        client->Poll();
        // A failed ASSERT returns from this helper only: the calling test runs on, with events not
        // emptied.
        ASSERT_TRUE(client->IsConnected());
        events.clear();
    }
    // Frames at 60 per second on the virtual clock.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            clock.Advance(1.0 / 60);
            client->Poll();
        }
    }
};

// Each case loses a connection, lets the client reconnect, then delivers news from the old
// connection while an acknowledgement is pending on the new one. The news may not reach a handler,
// end the connection or use up that acknowledgement.
TEST_F(SocketIoCoreLoadTest, LateNewsOfAnAbandonedConnectionIsIgnored) {
    struct Case {
        const char* what;
        TransportEvent::Kind kind;
        std::string text;
    } cases[] = {
        {"an event", TransportEvent::Kind::Text, "42[\"startGame\",{\"room\":\"1\"}]"},
        {"an acknowledgement", TransportEvent::Kind::Text, "430[\"late\"]"},
        {"the close of that connection", TransportEvent::Kind::Closed, "transport error: Connection reset by peer"},
        {"an Engine.IO close", TransportEvent::Kind::Text, "1"},
        {"a second open packet", TransportEvent::Kind::Text,
         "0{\"sid\":\"old\",\"upgrades\":[],\"pingInterval\":1,\"pingTimeout\":1,\"maxPayload\":1000000}"},
        {"a malformed frame", TransportEvent::Kind::Text, "4zz"},
    };
    for (const Case& c : cases) {
        MakeClient();
        ConnectNow();
        client->DropConnection();
        client->Poll();
        client->RestoreConnection();
        // The cast cuts off part of a frame and the 2 makes up for it: a delay of 1.01 s is 60.6
        // frames, cut to 60, and 62 frames last about 1.03 s.
        Frames(static_cast<int>(client->SecondsUntilReconnect() * 60) + 2);
        ASSERT_TRUE(client->IsConnected()) << c.what;
        std::vector<std::string> answers;
        client->Emit("rollDice", json::object(), [&](const json& data) { answers.push_back(data.dump()); });
        int started = 0;
        Subscription onStart = client->On("startGame", [&](const json&) { ++started; });
        // Removes what the drop and the reconnection recorded, so that anything found below comes
        // from the late delivery.
        events.clear();

        client->DeliverFromAbandonedConnection(c.kind, c.text);
        client->Poll();
        EXPECT_TRUE(client->IsConnected()) << c.what;
        EXPECT_TRUE(events.empty()) << c.what << ": " << ::testing::PrintToString(events);
        EXPECT_TRUE(answers.empty()) << c.what;
        EXPECT_EQ(started, 0) << c.what;
        // Still 1: the late "430" frame, an acknowledgement with id 0, must not settle the request
        // just sent.
        EXPECT_EQ(client->WaitingAcks(), 1u) << c.what;
        // The current connection is still heard.
        ASSERT_TRUE(client->AnswerLast("rollDice", {{"status", 1}})) << c.what;
        client->Poll();
        EXPECT_EQ(answers, std::vector<std::string>{"{\"status\":1}"}) << c.what;
    }
}

// At 1.1 ms an event, three take 3.3 ms and the fourth brings the total to 4.4 ms, past the 4 ms
// budget: four a poll, five polls for 20 events. At 10 ms a single event overruns the budget, yet
// one is still handled, so it takes 20 polls. At 0 the budget never runs out and one poll handles
// the lot.
TEST_F(SocketIoCoreLoadTest, EachPollHandlesEventsOnlyWithinItsTimeBudget) {
    struct Case {
        const char* what;
        double secondsPerEvent;
        std::vector<int> handledPerPoll;
    } cases[] = {
        {"cheap events", 0.0, {20}},
        {"events of 1.1 ms in a 4 ms budget", 0.0011, {4, 4, 4, 4, 4}},
        {"events longer than the budget still move on", 0.01, std::vector<int>(20, 1)},
    };
    for (const Case& c : cases) {
        SocketIoOptions options = FakeSocketIoClient::DefaultOptions();
        options.pollBudgetSeconds = 0.004;
        MakeClient(options);
        ConnectNow();
        TickingClock budget(c.secondsPerEvent);
        client->SetBudgetClock(budget);
        std::vector<int> seen;
        Subscription onTick = client->On("tick", [&](const json& data) { seen.push_back(data.get<int>()); });
        for (int i = 0; i < 20; ++i) client->Deliver("tick", i);
        std::vector<int> handledPerPoll;
        // The loop header updates before after each round, so it holds the count from ahead of the
        // poll. The cap of 40 polls ends the loop if events go missing; the slowest case needs 20.
        for (std::size_t before = 0; seen.size() < 20 && handledPerPoll.size() < 40; before = seen.size()) {
            client->Poll();
            handledPerPoll.push_back(static_cast<int>(seen.size() - before));
        }
        EXPECT_EQ(handledPerPoll, c.handledPerPoll) << c.what;
        std::vector<int> inOrder(20);
        for (int i = 0; i < 20; ++i) inOrder[static_cast<std::size_t>(i)] = i;
        EXPECT_EQ(seen, inOrder) << c.what;
    }
}

TEST_F(SocketIoCoreLoadTest, ABacklogThatNeverDrainsClosesTheConnectionAndReconnectionTakesOver) {
    SocketIoOptions options = FakeSocketIoClient::DefaultOptions();
    options.maxQueuedEvents = 8;
    options.floodSeconds = 3;
    MakeClient(options);
    ConnectNow();
    TickingClock budget(0.01);  // one event per frame
    client->SetBudgetClock(budget);
    std::vector<std::string> warnings;
    // Log settings outlive the test, so the switch is remembered here and put back below.
    bool logWasOn = engine::Log::Enabled();
    engine::Log::SetEnabled(true);
    engine::Log::SetSinkForTesting([&](engine::LogLevel level, std::string_view text) {
        if (level == engine::LogLevel::Warning) warnings.emplace_back(text);
    });

    // A burst fills the backlog for a moment; it drains and nothing is closed.
    for (int i = 0; i < 20; ++i) client->Deliver("spam", i);
    // Twenty events at one a frame are down to the limit of 8 after 12 frames, or 0.2 s, and gone
    // after 20. That is far short of the 3 s in floodSeconds.
    Frames(5 * 60);
    EXPECT_TRUE(client->IsConnected());
    EXPECT_EQ(client->Backlog().Count(), 0u);

    // A server that never lets up: four events a frame against the one handled.
    int frames = 0;
    // The backlog grows by three a frame: 3, 6, then 9, past the limit of 8 in the third frame.
    // With 3 s, or 180 frames, on top, the close is due near frame 183, inside the bounds of 180
    // and 185 below. The cap of 600 frames ends the loop if the connection never closes.
    while (client->IsConnected() && frames < 10 * 60) {
        for (int i = 0; i < 4; ++i) client->Deliver("spam", i);
        Frames(1);
        ++frames;
    }
    // The sink writes to the local warnings, so it has to be gone before an ASSERT below can leave
    // the test.
    engine::Log::SetSinkForTesting({});
    engine::Log::SetEnabled(logWasOn);
    EXPECT_EQ(events, std::vector<std::string>{"disconnect flood"});
    EXPECT_GE(frames, 3 * 60);
    EXPECT_LE(frames, 3 * 60 + 5);
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings.back().find("closing the connection"), std::string::npos) << warnings.back();
    EXPECT_EQ(client->State(), ConnectionState::Reconnecting);
    engine::SteadyClock steady;
    // Back to real time: the ticking clock would go on charging 10 ms for each reading.
    client->SetBudgetClock(steady);
    Frames(static_cast<int>(client->SecondsUntilReconnect() * 60) + 2);
    EXPECT_TRUE(client->IsConnected());
    EXPECT_EQ(client->Attempts(), 2);
}

TEST_F(SocketIoCoreLoadTest, AcknowledgementsForUnknownIdsAtFloodRatesWriteOnlyAFewLogLines) {
    MakeClient();
    ConnectNow();
    std::vector<std::string> lines;
    bool logWasOn = engine::Log::Enabled();
    engine::Log::SetEnabled(true);
    engine::Log::SetClockForTesting([] { return 0.0; });  // all within one second
    engine::Log::SetSinkForTesting([&](engine::LogLevel, std::string_view text) { lines.emplace_back(text); });
    for (int id = 0; id < 20000; ++id) client->DeliverFrame("43" + std::to_string(100000 + id) + "[{\"status\":1}]");
    // The virtual clock stands still in this loop, so the time limit on a full backlog does not
    // run, however many frames wait. One frame handled a poll is enough to finish within the 20000
    // polls.
    for (int frame = 0; frame < 20000 && client->Backlog().Count() > 0; ++frame) client->Poll();
    engine::Log::SetSinkForTesting({});
    engine::Log::SetClockForTesting({});
    engine::Log::SetEnabled(logWasOn);
    EXPECT_EQ(client->Backlog().Count(), 0u);
    EXPECT_TRUE(client->IsConnected());
    int received = 0, unknown = 0;
    for (const std::string& line : lines) {
        // rfind with position 0 matches a prefix only; the comparison adds 0 or 1.
        received += line.rfind("Socket.IO received", 0) == 0;
        unknown += line.find("nobody waits for") != std::string::npos;
    }
    // The lower bounds show that logging was on, without which the upper ones would prove nothing.
    // Of 20000 frames, at most 20 lines of each kind may be written, and the total of 45 leaves
    // room for 5 others.
    EXPECT_GE(received, 1);
    EXPECT_LE(received, 20);
    EXPECT_GE(unknown, 1);
    EXPECT_LE(unknown, 20);
    EXPECT_LE(lines.size(), 45u);
}

// 50000 and 30000 ms add up to 80 s, so both are scaled by 60/80, to 37.5 and 22.5 s. Neither
// value goes below 0.1 s: an interval of 50 ms is raised to that, and the huge time-out beside it
// gets the remaining 59.9 s. A sum of exactly 60 s stays as it is.
TEST_F(SocketIoCoreLoadTest, TheServersPingSettingsAreKeptWithinBounds) {
    struct Case {
        int intervalMs, timeoutMs;
        double interval, timeout;
    } cases[] = {
        // Together at most 60 s, shared in the server's proportion.
        {2147483647, 2147483647, 30, 30},
        {50000, 30000, 37.5, 22.5},
        {1, 1, 0.1, 0.1},
        {50, 99999999, 0.1, 59.9},
        {150, 200, 0.15, 0.2},
        {25000, 20000, 25, 20},
        {40000, 20000, 40, 20},
    };
    for (const Case& c : cases) {
        MakeClient();
        // Has to come before connecting, because the server states its ping settings in the open
        // packet of the handshake.
        client->SetPingSettings(c.intervalMs, c.timeoutMs);
        ConnectNow();
        EXPECT_NEAR(client->PingInterval(), c.interval, 1e-9) << c.intervalMs;
        EXPECT_NEAR(client->PingTimeout(), c.timeout, 1e-9) << c.timeoutMs;
    }
}

TEST_F(SocketIoCoreLoadTest, ASilentServerIsNoticedWithinAMinuteInEveryState) {
    struct Case {
        const char* state;
        double silentFor;  // noticed after this, not before
        std::string reported;
    } cases[] = {
        {"an attempt the server never answers", 20, "connect_error {\"message\":\"timeout\"}"},
        {"connected to a server that offered the longest pings", 60, "disconnect ping timeout"},
        {"away in the background with that server", 60, "disconnect ping timeout"},
    };
    for (const Case& c : cases) {
        MakeClient();
        // These are cut down to 30 s each, which gives the 60 s in the cases above.
        client->SetPingSettings(2147483647, 2147483647);
        std::string state = c.state;
        // The wording of state picks the path: "an attempt" and "away" are matched as prefixes, so
        // a reworded case would run as plainly connected. The attempt case also has to stay first,
        // since it skips ConnectNow, which empties events.
        if (state.rfind("an attempt", 0) == 0) {
            client->SetUnresponsive(true);
            client->Connect();
            client->Poll();
        } else {
            ConnectNow();
        }
        auto silence = [&](double seconds) {
            if (state.rfind("away", 0) == 0) {
                // Frames stop while the app is away: only wall time moves, read on the way back.
                client->AdvanceWallClock(seconds);
                // There is no Poll on this path: CheckAlive alone must notice the loss, with the
                // virtual clock unmoved.
                client->CheckAlive();
            } else {
                clock.Advance(seconds);
                client->Poll();
            }
        };
        // Tests both sides of the limit: for 20 s, nothing at 19.9 s and the report at 20.1 s.
        silence(c.silentFor - 0.1);
        EXPECT_TRUE(events.empty()) << c.state << ": " << ::testing::PrintToString(events);
        silence(0.2);
        EXPECT_EQ(events, std::vector<std::string>{c.reported}) << c.state;
    }
}

TEST_F(SocketIoCoreLoadTest, NetworkTimersRunOnTheNetworksClockAndAcknowledgementsOnTheGames) {
    engine::VirtualClock network;
    subscriptions.clear();
    // The game's clock comes first, then the network's. MakeClient passes only one clock, so its
    // subscriptions are repeated here.
    client = std::make_unique<FakeSocketIoClient>(clock, network);
    for (std::string name : {"connect", "disconnect", "connect_error"}) {
        subscriptions.push_back(client->On(name, [this, name](const json& data) {
            events.push_back(data.is_null() ? name : name + " " + (data.is_string() ? data.get<std::string>() : data.dump()));
        }));
    }
    client->SetPingSettings(25000, 20000);
    ConnectNow();
    std::vector<std::string> outcomes;
    AckOptions withTimeout;
    withTimeout.timeoutSeconds = 5;
    withTimeout.onFailure = [&](AckOutcome outcome) { outcomes.push_back(outcome == AckOutcome::TimedOut ? "timed out" : "dropped"); };
    client->Emit("dice_rolled", json::object(), [&](const json&) { outcomes.push_back("answered"); }, withTimeout);

    // A headless game plays ten minutes in no time: the healthy connection stays, the game's
    // own wait for the answer ends.
    for (int frame = 0; frame < 600; ++frame) {
        clock.Advance(1);
        client->Poll();
    }
    EXPECT_TRUE(client->IsConnected());
    EXPECT_TRUE(events.empty()) << ::testing::PrintToString(events);
    EXPECT_EQ(outcomes, std::vector<std::string>{"timed out"});

    // Real silence of interval plus time-out loses it, with the game's clock standing still.
    network.Advance(44.9);
    client->Poll();
    EXPECT_TRUE(client->IsConnected());
    network.Advance(0.2);
    client->Poll();
    EXPECT_EQ(events, std::vector<std::string>{"disconnect ping timeout"});
    // The reconnection waits for the network's time as well.
    double delay = client->SecondsUntilReconnect();
    // With a delay of 0, the check that the game's clock alone brings no reconnection would mean
    // nothing.
    ASSERT_GT(delay, 0);
    clock.Advance(delay + 100);
    client->Poll();
    EXPECT_FALSE(client->IsConnected());
    // The extra 0.01 s puts the clock past the due time, clear of rounding.
    network.Advance(delay + 0.01);
    client->Poll();
    EXPECT_TRUE(client->IsConnected());
}

}  // namespace
}  // namespace tolvani::net
