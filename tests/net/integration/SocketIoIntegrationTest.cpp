// The real client against the real socket.io 4 server (tests/net/fixture/server.js) on loopback.
// Waits are on events with deadlines; time-outs and backoff run on a virtual clock. The client's
// connection runs on a NetworkLoop that the test polls, as the frame loop does in the app.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FixtureProcess.h"
#include "engine/App.h"
#include "engine/Clock.h"
#include "net/NetworkLoop.h"
#include "net/WebSocketTransport.h"

namespace tolvani::net {
namespace {

using nlohmann::json;
using testing::FixtureProcess;
using testing::TestCertificates;

// Real time, unlike the client's own time-outs: it limits how long a test waits for the network or
// another process.
constexpr auto kDeadline = std::chrono::seconds(15);

#if defined(__SANITIZE_ADDRESS__)
// Read by the flood test, which leaves out its memory check when this is true.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The second field of statm is the resident size in pages, so 300 pages of 4096 bytes give
// 1228800. If the file cannot be read, both numbers stay 0 and so does the result.
std::size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The threads of this process, the test's own included.
std::size_t ThreadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// Poll() reads its budget from this clock: each reading moves it on by a step, so that a test
// decides how many events a frame handles whatever the machine's speed.
class TickingClock final : public engine::Clock {
public:
    explicit TickingClock(double step) : step_(step) {}
    // Returns the time after the step: with a step of 1.0 the first reading is 1 and the second 2.
    // now_ is mutable because Now() is const in the base class.
    double Now() const override { return now_ += step_; }

private:
    double step_;
    mutable double now_ = 0;
};

class SocketIoIntegrationTest : public ::testing::Test {
protected:
    engine::VirtualClock clock;
    // Network time on the virtual clock too, so that the tests move pings and backoff on.
    NetworkLoop loop{clock};
    std::unique_ptr<FixtureProcess> server;
    std::unique_ptr<SocketIoCore> client;
    std::vector<std::string> events;
    std::vector<Subscription> subscriptions;

    void StartServer(std::vector<std::string> arguments = {}) {
        server = std::make_unique<FixtureProcess>("server.js", std::move(arguments));
        ASSERT_TRUE(server->Started()) << "the fixture server did not start (run scripts/install-deps.sh)";
    }

    void MakeClient(const std::string& url, std::string caFile = {}) {
        SocketIoOptions options;
        options.url = url;
        options.caFile = std::move(caFile);
        MakeClient(std::move(options));
    }

    void MakeClient(SocketIoOptions options) {
        options.randomSeed = 5;
        client = CreateSocketIoClient(options, clock, loop);
        for (std::string name : {"connect", "disconnect", "connect_error"}) {
            subscriptions.push_back(client->On(name, [this, name](const json& data) {
                events.push_back(data.is_null() ? name : name + " " + (data.is_string() ? data.get<std::string>() : data.dump()));
            }));
        }
    }

    std::string Url(int port, const std::string& scheme = "ws", const std::string& host = "127.0.0.1") {
        return scheme + "://" + host + ":" + std::to_string(port) + "/socket.io/?EIO=4&transport=websocket";
    }

    // What the frame loop does for the connection each frame.
    void Poll() {
        loop.Poll();
        client->Poll();
    }

    // Polls until the condition holds or the deadline passes.
    template <typename Condition>
    bool WaitFor(Condition condition, std::chrono::milliseconds deadline = kDeadline) {
        auto end = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            Poll();
            if (condition()) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            loop.Wait(std::chrono::milliseconds(20));
        }
    }

    // Runs the loop, without handling anything, until the backlog is full or the time is up.
    void WaitUntilBacklogFull(std::chrono::milliseconds deadline) {
        auto end = std::chrono::steady_clock::now() + deadline;
        while (!client->Backlog().Full() && std::chrono::steady_clock::now() < end) loop.Wait(std::chrono::milliseconds(5));
    }

    // Matches beginnings, so "connect_error" is found whatever data follows, and "connect" would
    // match "connect_error" as well. Events already recorded count, so a test that waits for a new
    // one clears the list first.
    bool WaitForEvent(const std::string& prefix) {
        return WaitFor([&] {
            for (const auto& event : events) {
                if (event.rfind(prefix, 0) == 0) return true;
            }
            return false;
        });
    }

    void ConnectTo(const std::string& url, std::string caFile = {}) {
        MakeClient(url, std::move(caFile));
        client->Connect();
        ASSERT_TRUE(WaitFor([&] { return client->IsConnected(); })) << ::testing::PrintToString(events);
        // Drops the "connect" just recorded, so tests can compare events with exactly what happens
        // later.
        events.clear();
    }
};

TEST_F(SocketIoIntegrationTest, ConnectsAndExchangesEventsAndAcknowledgements) {
    StartServer();
    ConnectTo(Url(server->Port()));
    json echoed;
    Subscription onEchoed = client->On("echoed", [&](const json& data) { echoed = data; });
    json answer;
    json payload = {{"room", "1234"}, {"pending_dices", "[6,1]"}, {"skip_turn", "False"}};
    client->Emit("echo", payload, [&](const json& data) { answer = data; });
    // The acknowledgement and the "echoed" event are separate messages, so the test waits for both
    // before it compares.
    ASSERT_TRUE(WaitFor([&] { return !answer.is_null() && !echoed.is_null(); }));
    EXPECT_EQ(answer, payload);
    EXPECT_EQ(echoed, payload);

    ASSERT_TRUE(server->Command("emit make_move {\"room\":\"1234\",\"position\":2}").is_object());
    json moved;
    // The handler is added after the server was told to send. That works because events are handed
    // out by Poll(), which has not run in between.
    Subscription onMove = client->On("make_move", [&](const json& data) { moved = data; });
    ASSERT_TRUE(WaitFor([&] { return !moved.is_null(); }));
    EXPECT_EQ(moved["position"], 2);
}

TEST_F(SocketIoIntegrationTest, TheFrameLoopAloneDrivesTheConnectionWithNoOtherThreadOfOurs) {
    StartServer();
    ASSERT_EQ(ThreadCount(), 1u) << "the test starts alone";
    engine::AppServices services;
    services.clock = &clock;
    engine::App app(services);
    MakeClient(Url(server->Port()));
    app.AddPoller([this] { loop.Poll(); });
    app.AddPoller([this] { client->Poll(); });
    std::size_t mostThreads = 0;
    // Frames at 60 a second, each waiting for its turn as a frame waits for the screen, with no
    // wait on the network at all: only the frames' polls move the connection on.
    auto framesUntil = [&](auto condition) {
        auto end = std::chrono::steady_clock::now() + kDeadline;
        while (!condition() && std::chrono::steady_clock::now() < end) {
            clock.Advance(1.0 / 60);
            app.Frame(clock.Now());
            app.EndFrame();
            mostThreads = std::max(mostThreads, ThreadCount());
            pollfd none{-1, 0, 0};
            poll(&none, 0, 1);
        }
        return condition();
    };

    client->Connect();
    ASSERT_TRUE(framesUntil([&] { return client->IsConnected(); })) << ::testing::PrintToString(events);
    json answer;
    client->Emit("echo", {{"room", "1234"}}, [&](const json& data) { answer = data; });
    ASSERT_TRUE(framesUntil([&] { return !answer.is_null(); }));
    EXPECT_EQ(answer, json({{"room", "1234"}}));
    json moved;
    Subscription onMove = client->On("make_move", [&](const json& data) { moved = data; });
    ASSERT_TRUE(server->Command("emit make_move {\"room\":\"1234\",\"position\":2}").is_object());
    ASSERT_TRUE(framesUntil([&] { return !moved.is_null(); }));
    EXPECT_EQ(moved["position"], 2);
    EXPECT_EQ(mostThreads, 1u) << "a thread of ours ran beside the frame loop";
    EXPECT_EQ(events, std::vector<std::string>{"connect"});
}

TEST_F(SocketIoIntegrationTest, AHealthyConnectionOutlivesAGameClockThatRacesAhead) {
    // As in a headless run: the game's clock moves ten seconds a frame, the network's is real.
    StartServer({"--ping-interval", "150", "--ping-timeout", "200"});
    NetworkLoop realTime;
    SocketIoOptions options;
    options.url = Url(server->Port());
    auto racing = CreateSocketIoClient(options, clock, realTime);
    std::vector<std::string> seen;
    Subscription onDrop = racing->On("disconnect", [&](const json& data) { seen.push_back(data.dump()); });
    racing->Connect();
    json stats = json::object();
    auto end = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < end) {
        clock.Advance(10);
        realTime.Wait(std::chrono::milliseconds(5));
        racing->Poll();
        if (!racing->IsConnected()) continue;
        stats = server->Command("stats");
        if (stats.value("heartbeats", 0) >= 6) break;
    }
    EXPECT_GE(stats.value("heartbeats", 0), 6);
    EXPECT_TRUE(racing->IsConnected());
    EXPECT_GT(clock.Now(), 60.0) << "the game's clock went far past every ping bound";
    EXPECT_TRUE(seen.empty()) << ::testing::PrintToString(seen);
    EXPECT_EQ(stats["connections"], 1);
}

TEST_F(SocketIoIntegrationTest, AnAcknowledgementThatNeverComesEndsByItsTimeOutOrTheDrop) {
    StartServer();
    ConnectTo(Url(server->Port()));
    std::vector<std::string> outcomes;
    AckOptions withTimeout;
    withTimeout.timeoutSeconds = 3;
    withTimeout.onFailure = [&](AckOutcome outcome) { outcomes.push_back(outcome == AckOutcome::TimedOut ? "timed out" : "dropped"); };
    AckOptions untilDrop;
    untilDrop.onFailure = [&](AckOutcome outcome) { outcomes.push_back(outcome == AckOutcome::TimedOut ? "timed out 2" : "dropped 2"); };
    client->Emit("no_ack", json::object(), [&](const json&) { outcomes.push_back("answered"); }, withTimeout);
    client->Emit("no_ack", json::object(), [&](const json&) { outcomes.push_back("answered 2"); }, untilDrop);
    // The server handles events in order: once this one is answered, both went unanswered.
    bool echoed = false;
    client->Emit("echo", json::object(), [&](const json&) { echoed = true; });
    ASSERT_TRUE(WaitFor([&] { return echoed; }));
    EXPECT_TRUE(outcomes.empty());
    clock.Advance(3.01);
    Poll();
    EXPECT_EQ(outcomes, std::vector<std::string>{"timed out"});
    ASSERT_TRUE(server->Command("disconnect").is_object());
    ASSERT_TRUE(WaitForEvent("disconnect"));
    EXPECT_EQ(outcomes, (std::vector<std::string>{"timed out", "dropped 2"}));
    EXPECT_EQ(events, std::vector<std::string>{"disconnect io server disconnect"});
}

TEST_F(SocketIoIntegrationTest, ARefusingMiddlewareGivesConnectErrorAndALaterAttemptSucceeds) {
    StartServer();
    ASSERT_TRUE(server->Command("refuse table closed").is_object());
    MakeClient(Url(server->Port()));
    client->Connect();
    ASSERT_TRUE(WaitForEvent("connect_error"));
    EXPECT_EQ(events.front(), "connect_error {\"message\":\"table closed\"}");
    // A refusal by the server does not end the client: it goes on to try again after its delay.
    EXPECT_EQ(client->State(), ConnectionState::Reconnecting);
    ASSERT_TRUE(server->Command("accept").is_object());
    // Moves the clock just past the delay; the extra 0.01 keeps rounding from leaving it a hair
    // short.
    clock.Advance(client->SecondsUntilReconnect() + 0.01);
    ASSERT_TRUE(WaitFor([&] { return client->IsConnected(); })) << ::testing::PrintToString(events);
}

TEST_F(SocketIoIntegrationTest, ReconnectsByItselfWhenTheServerRestartsAndSendsWhatWaited) {
    StartServer();
    // The client keeps its URL, so the new server has to listen on the same port.
    int port = server->Port();
    ConnectTo(Url(port));
    server->Stop();
    ASSERT_TRUE(WaitForEvent("disconnect"));
    json answer;
    // Sent while there is no connection: the client has to hold the event and deliver it after it
    // reconnects.
    client->Emit("echo", {{"after", "restart"}}, [&](const json& data) { answer = data; });
    // Attempts fail while it is down and the delays grow.
    events.clear();
    clock.Advance(client->SecondsUntilReconnect() + 0.01);
    ASSERT_TRUE(WaitForEvent("connect_error"));
    StartServer({"--port", std::to_string(port)});
    clock.Advance(client->SecondsUntilReconnect() + 0.01);
    ASSERT_TRUE(WaitFor([&] { return client->IsConnected(); })) << ::testing::PrintToString(events);
    ASSERT_TRUE(WaitFor([&] { return !answer.is_null(); }));
    EXPECT_EQ(answer, json({{"after", "restart"}}));
}

TEST_F(SocketIoIntegrationTest, TheServersPingSettingsAreHonoured) {
    StartServer({"--ping-interval", "150", "--ping-timeout", "200"});
    ConnectTo(Url(server->Port()));
    // The server states its settings in milliseconds and the client keeps seconds, so 150 becomes
    // 0.15.
    EXPECT_DOUBLE_EQ(client->PingInterval(), 0.15);
    EXPECT_DOUBLE_EQ(client->PingTimeout(), 0.2);
    // The server drops a client that does not answer within 350 ms; eight answered pings later
    // it is still the one connection.
    json stats;
    // The server does the counting. Eight pings at 150 ms take about 1.2 s of real time, well past
    // the 350 ms after which an unanswered ping would cost the connection. The virtual clock
    // stands still, so the client's own ping time-out cannot interfere.
    ASSERT_TRUE(WaitFor([&] {
        stats = server->Command("stats");
        return stats.value("heartbeats", 0) >= 8;
    }));
    EXPECT_EQ(stats["connections"], 1);
    EXPECT_EQ(stats["connected"], 1);
    EXPECT_TRUE(client->IsConnected());
    EXPECT_TRUE(events.empty()) << ::testing::PrintToString(events);
}

TEST_F(SocketIoIntegrationTest, ADeadLinkIsNoticedWhenPingsStopComing) {
    StartServer({"--proxy", "--ping-interval", "1000", "--ping-timeout", "500"});
    ConnectTo(Url(server->ProxyPort()));
    ASSERT_TRUE(server->Command("freeze").is_object());
    // Nothing closes the socket: only the missing pings tell.
    clock.Advance(1.4);
    Poll();
    EXPECT_TRUE(client->IsConnected());
    clock.Advance(0.2);
    Poll();
    EXPECT_EQ(events, std::vector<std::string>{"disconnect ping timeout"});
    ASSERT_TRUE(server->Command("thaw").is_object());
    clock.Advance(client->SecondsUntilReconnect() + 0.01);
    ASSERT_TRUE(WaitFor([&] { return client->IsConnected(); }));
}

TEST_F(SocketIoIntegrationTest, SecureConnectionsVerifyTheServer) {
    TestCertificates certificates;
    ASSERT_TRUE(certificates.Ready()) << "openssl could not make the test certificates";
    StartServer({"--tls-cert", certificates.CertFile(), "--tls-key", certificates.KeyFile()});
    int port = server->Port();

    ConnectTo(Url(port, "wss", "localhost"), certificates.CaFile());
    json answer;
    client->Emit("echo", {{"secure", "True"}}, [&](const json& data) { answer = data; });
    ASSERT_TRUE(WaitFor([&] { return !answer.is_null(); }));
    client.reset();

    // A second server is needed because the first one was started with the other certificate.
    FixtureProcess commonNameOnly("server.js", {"--tls-cert", certificates.CommonNameOnlyCertFile(), "--tls-key", certificates.KeyFile()});
    ASSERT_TRUE(commonNameOnly.Started());
    struct Refusal {
        std::string why, url, caFile;
    } refusals[] = {
        {"an unknown authority", Url(port, "wss", "localhost"), ""},
        {"a name the certificate does not carry", Url(port, "wss", "127.0.0.1"), certificates.CaFile()},
        {"a name given only as the common name", Url(commonNameOnly.Port(), "wss", "localhost"), certificates.CaFile()},
    };
    for (const Refusal& refusal : refusals) {
        events.clear();
        // These belong to the client that was just destroyed; MakeClient() adds new ones for the
        // next.
        subscriptions.clear();
        MakeClient(refusal.url, refusal.caFile);
        client->Connect();
        ASSERT_TRUE(WaitForEvent("connect_error")) << refusal.why;
        // The text has to name the certificate: a refused connection would also give connect_error
        // and prove nothing about verification.
        EXPECT_NE(events.front().find("certificate verify failed"), std::string::npos) << refusal.why << ": " << events.front();
        EXPECT_FALSE(client->IsConnected());
        client.reset();
    }
}

TEST_F(SocketIoIntegrationTest, AFloodingServerIsHeldToTheBacklogBoundsAndDroppedWhenItNeverLetsUp) {
    struct Case {
        const char* mode;
        std::size_t frameBytes;
    } cases[] = {{"small", 300}, {"large", 1000030}, {"acks", 30}};
    for (const Case& c : cases) {
        FixtureProcess hostile("hostile-server.js", {"--mode", c.mode});
        ASSERT_TRUE(hostile.Started());
        SocketIoOptions options;
        options.url = Url(hostile.Port());
        options.floodSeconds = 1;
        MakeClient(options);
        client->Connect();
        ASSERT_TRUE(WaitFor([&] { return client->IsConnected(); })) << c.mode;
        events.clear();
        std::size_t residentBefore = ResidentBytes();
        std::size_t residentPeak = residentBefore;
        // A frame thread that handles one event a frame: the server outruns it at once.
        TickingClock oneEventPerFrame(1.0);
        client->SetBudgetClock(oneEventPerFrame);
        auto end = std::chrono::steady_clock::now() + kDeadline;
        int frames = 0;
        while (events.empty() && std::chrono::steady_clock::now() < end) {
            // However busy the machine, each frame starts behind.
            WaitUntilBacklogFull(std::chrono::seconds(5));
            clock.Advance(1.0 / 60);
            Poll();
            ++frames;
            if (frames % 16 == 0) residentPeak = std::max(residentPeak, ResidentBytes());
        }
        EXPECT_EQ(events, std::vector<std::string>{"disconnect flood"}) << c.mode;
        // A second of frames, and a few while the backlog filled up.
        EXPECT_GE(frames, 60) << c.mode;
        std::size_t bound = options.maxQueuedBytes + options.maxFrameBytes;
        EXPECT_LE(client->Backlog().PeakBytes(), bound) << c.mode;
        // The sanitizer keeps freed memory in quarantine (256 MB), which says nothing of the client.
        if (!kSanitized) {
            EXPECT_LT(residentPeak - residentBefore, std::size_t{100} << 20) << c.mode;
        }
        json stats = hostile.Command("stats");
        // The server was held back by the socket, not served everything it tried to send.
        EXPECT_LT(stats.value("frames", 0) * c.frameBytes, 64 * bound) << c.mode;
        // Reconnection takes over.
        clock.Advance(client->SecondsUntilReconnect() + 0.01);
        ASSERT_TRUE(WaitFor([&] { return client->IsConnected(); })) << c.mode;
        EXPECT_EQ(hostile.Command("stats").value("connections", 0), 2) << c.mode;
        client.reset();
        subscriptions.clear();
    }
}

TEST_F(SocketIoIntegrationTest, CreatingConnectingAndDestroyingAtRandomMomentsIsSafe) {
    StartServer();
    TestCertificates certificates;
    ASSERT_TRUE(certificates.Ready());
    FixtureProcess secureServer("server.js", {"--tls-cert", certificates.CertFile(), "--tls-key", certificates.KeyFile()});
    ASSERT_TRUE(secureServer.Started());
    std::string live = Url(server->Port());
    std::string secure = Url(secureServer.Port(), "wss", "localhost");
    std::string dead = Url(testing::UnusedPort());
    std::mt19937 random(20240601);
    int connected = 0;
    for (int cycle = 0; cycle < 1000; ++cycle) {
        int moment = static_cast<int>(random() % 6);
        bool overTls = random() % 4 == 0;
        events.clear();
        subscriptions.clear();
        MakeClient(moment == 5 ? dead : overTls ? secure : live, certificates.CaFile());
        client->Connect();
        switch (moment) {
            case 0: break;  // destroyed while the attempt starts
            case 1:  // a few milliseconds in, wherever that is
                loop.Wait(std::chrono::milliseconds(random() % 4));
                Poll();
                break;
            case 2:  // connected, with an acknowledgement on its way
            case 3:
                if (WaitFor([&] { return client->IsConnected(); })) {
                    ++connected;
                    client->Emit("echo", {{"cycle", cycle}}, [](const json&) {});
                    if (moment == 3) client->Close();
                }
                break;
            case 4:  // in the middle of the namespace handshake
                loop.Wait(std::chrono::milliseconds(5));
                Poll();
                break;
            case 5:  // waiting to reconnect after a refused attempt
                WaitFor([&] { return client->State() == ConnectionState::Reconnecting; });
                break;
        }
        client.reset();
    }
    EXPECT_GT(connected, 100);
    // The server is still fine afterwards.
    ConnectTo(live);
}

}  // namespace
}  // namespace tolvani::net
