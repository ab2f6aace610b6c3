// The protocol core's behaviour, driven through the fake server on a virtual clock.
#include "net/FakeSocketIoClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Routine.h"

namespace tolvani::net {
namespace {

using nlohmann::json;

// Records the connection's own events.
struct Recorder {
    std::vector<std::string> events;
    // Holding the subscriptions keeps the handlers registered; letting one go would silently stop
    // the recording.
    std::vector<Subscription> subscriptions;
    // The handlers capture this, so a Recorder must stay at its address and must not be copied or
    // moved once it is built.
    explicit Recorder(SocketIoClient& client) {
        for (std::string name : {"connect", "disconnect", "connect_error"}) {
            subscriptions.push_back(client.On(name, [this, name](const json& data) {
                // An event without data is stored as its bare name, text follows the name
                // unquoted, and other data is dumped as JSON. This gives "connect", "disconnect
                // ping timeout" and connect_error followed by an object.
                events.push_back(data.is_null() ? name : name + " " + (data.is_string() ? data.get<std::string>() : data.dump()));
            }));
        }
    }
    // Taking also empties the list, so each check sees only what happened since the previous one.
    std::vector<std::string> Take() { return std::exchange(events, {}); }
};

class FakeSocketIoClientTest : public ::testing::Test {
protected:
    // The clock is declared first so that it outlives the client, which reads the time from it.
    engine::VirtualClock clock;
    // The client sits behind a pointer because some tests destroy it from inside a handler or
    // replace it with one that has other options.
    std::unique_ptr<FakeSocketIoClient> client = std::make_unique<FakeSocketIoClient>(clock);
    Recorder recorder{*client};

    // Rounding in the running sum could leave a tiny remainder, and the 1e-9 margin keeps that
    // from adding another frame.
    void Advance(double seconds) {
        // Frames of a tenth of a second, as the frame loop would poll.
        for (double done = 0; done < seconds - 1e-9; done += 0.1) {
            // The last step is cut to what is left: 0.25 seconds become 0.1, 0.1 and 0.05. Tests
            // that stop just short of a limit depend on this.
            clock.Advance(std::min(0.1, seconds - done));
            client->Poll();
        }
    }
    void ConnectNow() {
        client->Connect();
        client->Poll();
        ASSERT_TRUE(client->IsConnected());
        // The connect event is thrown away here, so a test that begins with this helper sees only
        // its own events.
        recorder.Take();
    }
};

TEST_F(FakeSocketIoClientTest, ConnectsAndAnnouncesItOnPoll) {
    client->Connect();
    EXPECT_EQ(client->State(), ConnectionState::Connecting);
    EXPECT_TRUE(recorder.events.empty()) << "handlers run inside Poll only";
    client->Poll();
    EXPECT_EQ(client->State(), ConnectionState::Connected);
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"connect"});
    EXPECT_TRUE(client->ServerSideConnected());
}

TEST_F(FakeSocketIoClientTest, EventsGoBothWays) {
    ConnectNow();
    std::vector<json> received;
    Subscription subscription = client->On("playerJoin", [&](const json& data) { received.push_back(data); });
    client->Deliver("playerJoin", {{"room", "42"}, {"position", 1}});
    // An event that nobody listens to is dropped and does not disturb the one before it.
    client->Deliver("somethingElse", 1);
    client->Poll();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], json({{"room", "42"}, {"position", 1}}));

    client->Emit("leaveTable", {{"token", "t"}, {"room", "42"}});
    // While connected, Emit sends straight away and needs no Poll. An id is attached only when a
    // callback is given, hence the missing ackId below.
    ASSERT_EQ(client->Sent().size(), 1u);
    EXPECT_EQ(client->Sent()[0].event, "leaveTable");
    EXPECT_EQ(client->Sent()[0].data, json({{"token", "t"}, {"room", "42"}}));
    EXPECT_FALSE(client->Sent()[0].ackId.has_value());
}

TEST_F(FakeSocketIoClientTest, AnAcknowledgementRunsItsCallbackOnceWithTheFirstArgument) {
    ConnectNow();
    std::vector<json> answers;
    client->Emit("dice_rolled", {{"room", "1"}}, [&](const json& data) { answers.push_back(data); });
    ASSERT_EQ(client->WaitingAcks(), 1u);
    const auto* sent = client->LastSent("dice_rolled");
    ASSERT_TRUE(sent && sent->ackId);
    // The id is kept because the duplicate answer further down has to be built by hand with the
    // same number.
    std::uint64_t id = *sent->ackId;
    EXPECT_TRUE(client->Answer(id, {{"status", 1}, {"dice", 6}}));
    // Answer only queues the frame; like events, acknowledgement callbacks run in Poll.
    EXPECT_TRUE(answers.empty());
    client->Poll();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], json({{"status", 1}, {"dice", 6}}));
    // A second answer to the same id is not for anyone any more.
    client->DeliverFrame("43" + std::to_string(id) + "[{\"status\":0}]");
    // The frame was built from 4 for a message, 3 for an acknowledgement, the id and the argument
    // array, so id 7 would give 437[{"status":0}]. An unknown id is ignored and is not treated as
    // a protocol error.
    client->Poll();
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(client->WaitingAcks(), 0u);
    EXPECT_TRUE(client->IsConnected());
}

TEST_F(FakeSocketIoClientTest, AnAcknowledgementThatNeverComesTimesOutOnTheClock) {
    ConnectNow();
    std::vector<std::string> outcomes;
    AckOptions options;
    options.timeoutSeconds = 5;
    options.onFailure = [&](AckOutcome outcome) { outcomes.push_back(outcome == AckOutcome::TimedOut ? "timed out" : "other"); };
    client->Emit("knock_knock", {{"test", "Hello"}}, [&](const json&) { outcomes.push_back("answered"); }, options);
    // The limit is 5 seconds: 4.9 is still inside it, and the next 0.2 brings the total to 5.1.
    Advance(4.9);
    EXPECT_TRUE(outcomes.empty());
    Advance(0.2);
    EXPECT_EQ(outcomes, std::vector<std::string>{"timed out"});
    // The entry was removed when it timed out, so this answer finds no callback and the outcome
    // stays the only one.
    client->AnswerLast("knock_knock", {{"status", 1}});
    client->Poll();
    EXPECT_EQ(outcomes, std::vector<std::string>{"timed out"}) << "a late answer is ignored";
}

TEST_F(FakeSocketIoClientTest, WithoutATimeOutAnAcknowledgementWaitsUntilTheConnectionDrops) {
    ConnectNow();
    std::vector<AckOutcome> failures;
    AckOptions options;
    options.onFailure = [&](AckOutcome outcome) { failures.push_back(outcome); };
    client->Emit("move_made", {{"room", "1"}}, [](const json&) {}, options);
    client->Emit("dice_rolled", {{"room", "1"}}, [](const json&) {});  // no failure callback: dropped silently
    // A ping every 20 seconds keeps the connection up for ten minutes. Without the pings it would
    // be lost, and the acknowledgement would fail for that reason instead of showing that it has
    // no limit of its own.
    for (int minute = 0; minute < 10; ++minute) {
        Advance(20);
        client->Ping();
        Advance(20);
        client->Ping();
        Advance(20);
        client->Ping();
    }
    ASSERT_TRUE(client->IsConnected());
    EXPECT_TRUE(failures.empty());
    // A drop ends the wait of both emits, but only the one with a failure callback can report it.
    client->DropConnection();
    client->Poll();
    EXPECT_EQ(failures, std::vector<AckOutcome>{AckOutcome::Dropped});
    EXPECT_EQ(client->WaitingAcks(), 0u);
}

TEST_F(FakeSocketIoClientTest, ReconnectsByItselfWithGrowingDelaysAndSendsWhatWasBuffered) {
    ConnectNow();
    client->DropConnection();
    client->Poll();
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"disconnect transport error: Connection reset by peer"});
    EXPECT_EQ(client->State(), ConnectionState::Reconnecting);

    std::vector<json> answers;
    // The client is between connections, so both emits go to the buffer, and the callback is kept
    // along with the first.
    client->Emit("join", {{"token", "k"}}, [&](const json& data) { answers.push_back(data); });
    client->Emit("requestTokens", {{"room", "7"}});
    EXPECT_EQ(client->BufferedEmits(), 2u);

    // Each failed attempt waits longer, jittered around 1, 2, 4 then at most 5 seconds.
    double limits[] = {1.5, 3.0, 5.0, 5.0, 5.0};
    // The limits fit a jitter of up to half the delay: 1 gives at most 1.5, 2 gives 3, and 4 would
    // give 6 but is capped at 5.
    for (double limit : limits) {
        double wait = client->SecondsUntilReconnect();
        EXPECT_GT(wait, 0.0);
        EXPECT_LE(wait, limit);
        int attempts = client->Attempts();
        // The extra tenth carries the clock past the due time, so exactly one attempt falls into
        // this stretch.
        Advance(wait + 0.1);
        EXPECT_EQ(client->Attempts(), attempts + 1);
        EXPECT_EQ(recorder.Take(), std::vector<std::string>{"connect_error {\"message\":\"cannot connect: Connection refused\"}"});
    }
    // Restoring the server does not connect by itself; the client still waits for its next planned
    // attempt.
    client->RestoreConnection();
    Advance(client->SecondsUntilReconnect() + 0.1);
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"connect"});
    // Nothing was sent on the first connection, so positions 0 and 1 are the buffered emits, in
    // the order they were made.
    ASSERT_EQ(client->Sent().size(), 2u);
    EXPECT_EQ(client->Sent()[0].event, "join");
    EXPECT_EQ(client->Sent()[1].event, "requestTokens");
    EXPECT_EQ(client->BufferedEmits(), 0u);
    client->AnswerLast("join", {{"status", 1}, {"joined", 0}});
    client->Poll();
    EXPECT_EQ(answers.size(), 1u);

    // After a good connection the next drop starts again from the first delay.
    client->DropConnection();
    client->Poll();
    EXPECT_LE(client->SecondsUntilReconnect(), 1.5);
}

TEST_F(FakeSocketIoClientTest, TheEmitBufferKeepsTheNewestWhenFull) {
    SocketIoOptions options = FakeSocketIoClient::DefaultOptions();
    options.maxBufferedEmits = 3;
    // The recorder still belongs to the client replaced here and hears nothing from the new one,
    // so this test looks at Sent() and the failure callbacks.
    client = std::make_unique<FakeSocketIoClient>(clock, options);
    std::vector<int> dropped;
    // Connect has not been called yet, so each emit is buffered. With room for 3, emits 3 and 4
    // push out 0 and 1, which leaves 2, 3 and 4.
    for (int i = 0; i < 5; ++i) {
        AckOptions ack;
        // The index is captured by value because the callback may run in a later pass, when this
        // pass's state has moved on.
        ack.onFailure = [&, i](AckOutcome) { dropped.push_back(i); };
        client->Emit("send_emoji", {{"emoji_index", std::to_string(i)}}, [](const json&) {}, ack);
    }
    // Pushed-out emits fail inside the Emit call that displaces them, with no Poll in between.
    EXPECT_EQ(dropped, (std::vector<int>{0, 1}));
    client->Connect();
    client->Poll();
    ASSERT_EQ(client->Sent().size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(client->Sent()[i].data["emoji_index"], std::to_string(i + 2));
}

TEST_F(FakeSocketIoClientTest, ADeliberateCloseStopsReconnectionAndDropsEverythingWaiting) {
    ConnectNow();
    std::vector<AckOutcome> failures;
    AckOptions options;
    options.onFailure = [&](AckOutcome outcome) { failures.push_back(outcome); };
    client->Emit("knock_knock", {{"test", "Hello"}}, [](const json&) {}, options);
    // Close takes effect at once: the state, the disconnect event and the failed acknowledgement
    // are all checked without a Poll.
    client->Close();
    EXPECT_EQ(client->State(), ConnectionState::Closed);
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"disconnect io client disconnect"});
    EXPECT_EQ(failures, std::vector<AckOutcome>{AckOutcome::Dropped});
    EXPECT_FALSE(client->ServerSideConnected());
    int attempts = client->Attempts();
    // Thirty seconds is well beyond the longest reconnect delay of 5, so an attempt still planned
    // would show up.
    Advance(30);
    EXPECT_EQ(client->Attempts(), attempts);
    EXPECT_TRUE(recorder.Take().empty());
    // Closing is not final; an explicit Connect starts the same client again.
    client->Connect();
    client->Poll();
    EXPECT_TRUE(client->IsConnected());
}

TEST_F(FakeSocketIoClientTest, CloseWhileWaitingToReconnectCancelsTheAttempt) {
    ConnectNow();
    client->DropConnection();
    client->Poll();
    client->Close();
    int attempts = client->Attempts();
    // The first delay is at most 1.5 seconds, so a surviving timer would have fired within these
    // ten.
    Advance(10);
    EXPECT_EQ(client->Attempts(), attempts);
    EXPECT_EQ(client->State(), ConnectionState::Closed);
}

TEST_F(FakeSocketIoClientTest, MissedPingsWithinTheServersIntervalAndTimeOutLoseTheConnection) {
    // The values are in milliseconds and reach the client with the handshake, so they must be set
    // before connecting. The client reports them in seconds: 1000 becomes 1.0 and 500 becomes 0.5.
    client->SetPingSettings(1000, 500);
    ConnectNow();
    EXPECT_DOUBLE_EQ(client->PingInterval(), 1.0);
    EXPECT_DOUBLE_EQ(client->PingTimeout(), 0.5);
    // Pings on time keep it up for as long as they come.
    for (int i = 0; i < 20; ++i) {
        Advance(1.0);
        client->Ping();
    }
    // The last ping is handled here, which restarts the count before the silence below begins.
    client->Poll();
    EXPECT_TRUE(client->IsConnected());
    EXPECT_EQ(client->Pongs(), 20);
    // The connection may stay silent for interval plus time-out, 1.0 + 0.5 = 1.5 seconds. 1.4 is
    // within that, and 1.6 is not.
    Advance(1.4);
    EXPECT_TRUE(client->IsConnected());
    Advance(0.2);
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"disconnect ping timeout"});
    EXPECT_EQ(client->State(), ConnectionState::Reconnecting);
    Advance(client->SecondsUntilReconnect() + 0.1);
    EXPECT_TRUE(client->IsConnected());
}

TEST_F(FakeSocketIoClientTest, OnResumeTheLastPingIsCheckedAgainstWallTime) {
    client->SetPingSettings(25000, 20000);
    ConnectNow();
    // The frame clock stood still while the app was away; only wall time moved.
    client->AdvanceWallClock(44);
    // The limit is 25 + 20 = 45 seconds, so 44 passes and 46 fails. CheckAlive has to compare wall
    // time, because by the frame clock no time has passed at all.
    client->CheckAlive();
    EXPECT_TRUE(client->IsConnected());
    client->AdvanceWallClock(2);
    client->CheckAlive();
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"disconnect ping timeout"});
}

TEST_F(FakeSocketIoClientTest, PingsReceivedInTheBackgroundKeepTheConnectionOnResume) {
    client->SetPingSettings(25000, 20000);
    ConnectNow();
    client->AdvanceWallClock(40);
    client->Ping();
    // Eighty seconds have gone by in all, more than the 45 allowed, but only 40 since the last
    // ping, and that is what counts.
    client->AdvanceWallClock(40);
    client->CheckAlive();
    EXPECT_TRUE(client->IsConnected());
}

TEST_F(FakeSocketIoClientTest, ARefusedConnectionReportsTheServersMessageAndKeepsTrying) {
    client->RefuseConnections("not allowed");
    client->Connect();
    client->Poll();
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"connect_error {\"message\":\"not allowed\"}"});
    EXPECT_EQ(client->State(), ConnectionState::Reconnecting);
    // An empty text lifts the refusal, so the next attempt succeeds.
    client->RefuseConnections("");
    Advance(client->SecondsUntilReconnect() + 0.1);
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"connect"});
}

TEST_F(FakeSocketIoClientTest, AnAttemptThatHangsFailsAfterTheConnectTimeOut) {
    client->SetUnresponsive(true);
    client->Connect();
    // An attempt has 20 seconds to succeed: at 19.9 it is still pending, and at 20.1 it has
    // failed.
    Advance(19.9);
    EXPECT_EQ(client->State(), ConnectionState::Connecting);
    Advance(0.2);
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"connect_error {\"message\":\"timeout\"}"});
    client->SetUnresponsive(false);
    Advance(client->SecondsUntilReconnect() + 0.1);
    EXPECT_TRUE(client->IsConnected());
}

TEST_F(FakeSocketIoClientTest, TheServerClosingOrDisconnectingIsADropLikeAnyOther) {
    for (std::string how : {"engine close", "namespace disconnect"}) {
        ConnectNow();
        // The two ways end the connection at different layers: one closes the transport, while the
        // frame 41 is a message that disconnects the namespace.
        if (how == "engine close") client->ServerClose();
        else client->DeliverFrame("41");
        client->Poll();
        ASSERT_EQ(recorder.events.size(), 1u) << how;
        // Searching backwards from position 0 tests for a prefix. The reason after it is left open
        // because the two ways need not give the same one.
        EXPECT_EQ(recorder.Take()[0].rfind("disconnect", 0), 0u) << how;
        Advance(client->SecondsUntilReconnect() + 0.1);
        EXPECT_TRUE(client->IsConnected()) << how;
        // Each pass must start from a closed client, and the event that Close raises is thrown
        // away with it.
        client->Close();
        recorder.Take();
    }
}

TEST_F(FakeSocketIoClientTest, MalformedFramesCloseTheConnectionCleanly) {
    // This one is well-formed JSON, but its hundred nested arrays go beyond the depth the parser
    // accepts.
    std::string tooDeep = "42[\"x\"," + std::string(100, '[') + std::string(100, ']') + "]";
    // Among these are an unknown packet type, a second handshake, an event without arguments,
    // arguments that are not an array, an event name that is a number, an acknowledgement without
    // an id and text that breaks off. All must end in the same parse error.
    for (std::string frame : {std::string(""), std::string("9"), std::string("0{\"sid\":\"again\",\"pingInterval\":1,\"pingTimeout\":1}"),
                              std::string("42"), std::string("42{\"a\":1}"), std::string("42[1,2]"), std::string("43[]"),
                              std::string("4x"), std::string("42[\"x\""), tooDeep}) {
        ConnectNow();
        int handled = 0;
        Subscription subscription = client->On("x", [&](const json&) { ++handled; });
        client->DeliverFrame(frame);
        client->Poll();
        EXPECT_EQ(handled, 0) << frame;
        EXPECT_EQ(recorder.Take(), std::vector<std::string>{"disconnect parse error"}) << frame;
        EXPECT_EQ(client->State(), ConnectionState::Reconnecting) << frame;
        client->Close();
    }
}

TEST_F(FakeSocketIoClientTest, OtherNamespacesBinaryPacketsAndReservedNamesAreIgnored) {
    ConnectNow();
    int handled = 0;
    Subscription a = client->On("x", [&](const json&) { ++handled; });
    // This handler is added after the real connect event, so only a connect forged by the server
    // could raise the count.
    Subscription b = client->On("connect", [&](const json&) { ++handled; });
    // In order: an event for another namespace, a binary event with one attachment, a reserved
    // name sent as an ordinary event, a pong and a no-op. They are skipped without costing the
    // connection, unlike malformed frames.
    for (std::string frame : {"42/admin,[\"x\"]", "451-[\"x\",{\"_placeholder\":true,\"num\":0}]", "42[\"connect\"]", "3", "6"}) {
        client->DeliverFrame(frame);
    }
    client->Poll();
    EXPECT_EQ(handled, 0);
    EXPECT_TRUE(client->IsConnected());
}

TEST_F(FakeSocketIoClientTest, ReservedNamesCannotBeEmitted) {
    ConnectNow();
    std::vector<AckOutcome> failures;
    AckOptions options;
    options.onFailure = [&](AckOutcome outcome) { failures.push_back(outcome); };
    // The refused emit fails inside the call, so a caller waiting for an answer learns of it
    // without a Poll.
    client->Emit("disconnect", nullptr, [](const json&) {}, options);
    EXPECT_TRUE(client->Sent().empty());
    EXPECT_EQ(failures, std::vector<AckOutcome>{AckOutcome::Dropped});
}

TEST_F(FakeSocketIoClientTest, ControllersHandlersGoWithTheirSubscriptions) {
    ConnectNow();
    int calls = 0;
    {
        Subscription scene = client->On("make_move", [&](const json&) { ++calls; });
        client->Deliver("make_move", json::object());
        client->Poll();
    }
    client->Deliver("make_move", json::object());
    client->Poll();
    EXPECT_EQ(calls, 1);
    Subscription again = client->On("make_move", [&](const json&) { ++calls; });
    // Off removes the handler although its Subscription is still held, so holding one is no
    // promise of being called.
    client->Off("make_move");
    client->Deliver("make_move", json::object());
    client->Poll();
    EXPECT_EQ(calls, 1);
}

TEST_F(FakeSocketIoClientTest, AHandlerMayDestroyTheClient) {
    ConnectNow();
    // The lambda reaches the fixture's own pointer, so the client is destroyed while its Poll is
    // still on the stack.
    Subscription survivor = client->On("end_game", [&](const json&) { client.reset(); });
    int later = 0;
    Subscription next = client->On("end_game", [&](const json&) { ++later; });
    client->Deliver("end_game", json::object());
    // The second event is still queued when the first handler destroys the client, so Poll must
    // give up both the remaining handlers and the remaining events.
    client->Deliver("end_game", json::object());
    client->Poll();
    EXPECT_EQ(client, nullptr);
    EXPECT_EQ(later, 0);
    // The Subscription outlived the client's registry, and resetting it must still be harmless.
    survivor.Reset();
}

TEST_F(FakeSocketIoClientTest, AnAcknowledgementCallbackMayDestroyTheClient) {
    ConnectNow();
    AckOptions options;
    // Two acknowledgements are waiting, so the first failure callback destroys the client while
    // another is still to be handled. If it ran too, resetting an empty pointer would do nothing.
    options.onFailure = [&](AckOutcome) { client.reset(); };
    client->Emit("a", nullptr, [](const json&) {}, options);
    client->Emit("b", nullptr, [](const json&) {}, options);
    client->DropConnection();
    client->Poll();
    EXPECT_EQ(client, nullptr);
}

TEST_F(FakeSocketIoClientTest, RoutinesAwaitAcknowledgements) {
    ConnectNow();
    engine::RoutineRunner runner;
    std::vector<std::string> steps;
    // Payloads are built outside the coroutine: GCC 12 cannot keep brace-initialised temporaries
    // alive across a co_await.
    json movePayload = {{"room", "3"}};
    json knockPayload = {{"test", "Hello"}};
    auto sequence = [&]() -> engine::Routine {
        AckReply reply = co_await client->EmitWithAck("move_made", movePayload);
        std::string first = reply.outcome == AckOutcome::Answered ? "answered " + reply.data.dump() : std::string("failed");
        steps.push_back(first);
        AckReply second = co_await client->EmitWithAck("knock_knock", knockPayload, 2.0);
        std::string outcome = second.outcome == AckOutcome::TimedOut ? std::string("timed out") : std::string("other");
        steps.push_back(outcome);
    };
    // The routine runs up to its first await and sends move_made, which is why AnswerLast can find
    // it below.
    runner.Start(sequence());
    runner.Step(clock.Now());
    EXPECT_TRUE(steps.empty());
    client->AnswerLast("move_made", json::object());
    client->Poll();
    // Poll delivers the answer and Step then lets the routine go on, so the second emit leaves in
    // this step and its 2 seconds start here.
    runner.Step(clock.Now());
    ASSERT_EQ(steps, std::vector<std::string>{"answered {}"});
    // Twenty-five frames of a tenth make 2.5 seconds, enough to pass the 2.0 second limit. Polling
    // before stepping lets the routine see the time-out in the same frame.
    for (int frame = 0; frame < 25; ++frame) {
        clock.Advance(0.1);
        client->Poll();
        runner.Step(clock.Now());
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"answered {}", "timed out"}));
}

TEST_F(FakeSocketIoClientTest, SecretsNeverReachTheLogInTheClear) {
    std::vector<std::string> lines;
    // Logging is shared by the whole process, so its setting is remembered and put back for the
    // tests that follow.
    bool wasEnabled = engine::Log::Enabled();
    engine::Log::SetEnabled(true);
    engine::Log::SetSinkForTesting([&](engine::LogLevel, std::string_view text) { lines.emplace_back(text); });
    ConnectNow();
    client->Emit("join", {{"token", "SECRET-AUTH-KEY"}});
    // One token lies at the root and one inside an object in an array, so masking has to reach
    // every level. The name next to it must stay readable.
    client->Deliver("startGame", {{"table", {{"users", {{{"agora_token", "SECRET-VOICE"}, {"name", "Asha"}}}}}}, {"agora_token", "SECRET-ROOT"}});
    client->Poll();
    // This frame breaks off and cannot be parsed, so its token has to be masked without relying on
    // parsed keys.
    client->DeliverFrame("42[\"x\",{\"token\":\"SECRET-MALFORMED\"");
    client->Poll();
    // The sink writes into a local vector, so it must be removed before that vector goes out of
    // scope.
    engine::Log::SetSinkForTesting({});
    engine::Log::SetEnabled(wasEnabled);

    bool sawJoin = false, sawStart = false, sawMalformed = false;
    for (const std::string& line : lines) {
        // An empty log would pass this check as well, so the three flags prove that each kind of
        // frame was actually logged.
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
        sawJoin |= line.find("\"join\"") != std::string::npos;
        sawStart |= line.find("Asha") != std::string::npos;
        sawMalformed |= line.find("malformed") != std::string::npos;
    }
    EXPECT_TRUE(sawJoin && sawStart && sawMalformed) << "the frames were logged, masked";
}

}  // namespace
}  // namespace tolvani::net
