// The online board's connection upkeep against a scripted match server (the fake socket), on the
// virtual clock: the ping counter, the network watch, the background and focus rules, the
// reconnect handshake and both rejoins with their bad snapshots.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/TitleChoices.h"
#include "engine/Log.h"
#include "engine/NetworkAddress.h"
#include "engine/headless/HeadlessApp.h"
#include "net/FakeHttpClient.h"
#include "net/FakeSocketIoClient.h"
#include "net/MatchConnection.h"
#include "online/OnLineGameManager.h"
#include "services/GameDefaults.h"
#include "services/IPManager.h"
#include "services/SecurePrefs.h"
#include "tests/online/OnlineBoardFixture.h"
#include "ui/OrvuHud.h"

namespace tolvani {
namespace {

using nlohmann::json;
using Status = OnLineGameManager::InternetStatus;

// The tables built below name this room. A rejoin snapshot that names another one is ignored.
constexpr const char* kRoom = "4711";

// Seats 0 and 2 of a two-player table, with the given tokens; the local player sits at `local`.
json TwoPlayerTable(std::vector<int> seat0 = {-1, -1, -1, -1}, std::vector<int> seat2 = {-1, -1, -1, -1}) {
    // The list has an entry for each of the four seats, with empty texts for the two that nobody
    // holds. Tokens are given as steps along the way: -1 at home, 0 on the start cell, 56
    // finished.
    json users = json::array();
    for (int s = 0; s < 4; ++s) {
        const bool seated = s % 2 == 0;
        users.push_back({{"name", seated ? "P" + std::to_string(s) : ""},
                         {"id", seated ? "u" + std::to_string(s) : ""},
                         {"numeric_id", seated ? std::to_string(100 + s) : ""},
                         {"profile_pic", ""},
                         {"position", s},
                         {"is_active", seated},
                         {"is_done", false},
                         {"is_left", false},
                         {"rank", 0},
                         {"tokens", s == 0 ? seat0 : s == 2 ? seat2 : std::vector<int>{-1, -1, -1, -1}},
                         {"life", 3}});
    }
    return {{"room", kRoom}, {"room_fee", 10}, {"no_of_players", 2}, {"users", users}, {"current_turn", 0}};
}

// In the answer to "joinTable" the position is the local player's own seat. In "startGame", for
// which the same reply is used, it is the seat that plays first.
json JoinReply(int position) {
    return {{"status", 1}, {"position", position}, {"timerStart", 0}, {"table", TwoPlayerTable()}};
}

// The "join_previous" reply of a running game.
json Rejoin(int position, int turn, const std::string& turnType, json queue, int turnStartAt = 17,
            json table = TwoPlayerTable()) {
    // Overwrites the table's own current_turn, so the turn argument decides even when a ready-made
    // table is passed in.
    table["current_turn"] = turn;
    return {{"status", 1},
            {"position", position},
            {"table", table},
            {"game_started", true},
            {"current_turn_type", turnType},
            {"dices_rolled", queue},
            {"turn_start_at", turnStartAt},
            {"timerStart", 0}};
}

class ConnectionUpkeepTest : public online_test::OnlineBoardFixture {
protected:
    ConnectionUpkeepTest() : OnlineBoardFixture("upkeep-test-device") {}

    void SetUp() override {
        OnlineBoardFixture::SetUp();
        OrvuHud::Create(app.Application().Persistent().Root());
        addresses.supportsIPv6 = true;
        // IPManager keeps a pointer to a member of this fixture, so TearDown has to take it back
        // before the member is gone.
        IPManager::SetSource(&addresses);
        app.Application().RegisterScene(0, [](engine::Scene& scene) { scene.Root().Add<engine::Element>("Splash"); });
        CaptureLog();
    }
    void TearDown() override {
        IPManager::SetSource(nullptr);
        OnlineBoardFixture::TearDown();
    }

    void Open() {
        // The listeners can be added only after the fixture's Open, which sets up the board they
        // belong to. The 2.3 s that follow take the board to the point where it has asked to join.
        OnlineBoardFixture::Open(0);
        gm->Upkeep().onInternetConnected.push_back([this] { ++connected; });
        gm->Upkeep().onInternetDisconnected.push_back([this] { ++disconnected; });
        Run(2.3);
    }
    // Seated at seat 0 of a two-player table, the game started with seat `turn` to play.
    void Playing(int turn = 2) {
        // Goes through the real exchange of join answer and start event, so the pings and the
        // network watch run as they do in a game. A test may call it several times, and each call
        // opens a new board.
        Open();
        ASSERT_TRUE(server->AnswerLast("joinTable", JoinReply(0)));
        Step();
        json start = JoinReply(turn);
        Deliver("startGame", start);
        ASSERT_EQ(gm->CurrentPhase(), OnLineGameManager::Phase::Playing);
    }
    // Runs the clock in steps of a second, the server's Engine.IO pings keeping the socket alive.
    void Run(double seconds) {
        // Run(2.3) pings before two steps of 1 s and again before the last 0.3 s. Advancing a long
        // time in one go would leave the socket without a ping, and the client could take the
        // connection for dead.
        for (; seconds > 1; seconds -= 1) {
            server->Ping();
            app.Advance(1);
        }
        server->Ping();
        app.Advance(seconds);
    }
    // Returns false when no "join_previous" is waiting for an answer. A frame is run in either
    // case, so that the board has dealt with the reply on return.
    bool AnswerRejoin(const json& reply) {
        const bool answered = server->AnswerLast("join_previous", reply);
        Step();
        return answered;
    }
    std::vector<std::string> PingTexts() {
        std::vector<std::string> texts;
        // A ping without a count shows as "?". A count sent as a number instead of text would make
        // value() throw, so the text form is checked along the way.
        for (const auto& sent : server->Sent())
            if (sent.event == "ping") texts.push_back(sent.data.value("pingCount", std::string("?")));
        return texts;
    }
    bool HudShown() { return OrvuHud::Instance && OrvuHud::Instance->Shown(); }
    std::string HudText() { return OrvuHud::Instance->HudMessage ? OrvuHud::Instance->HudMessage->text : ""; }
    std::string Face(int seat) { return gm->UIPlayer[seat].DiceImage->sprite; }

    std::vector<engine::InterfaceAddress> interfaces{{"wlan0", "2001:db8::1", engine::AddressFamily::IPv6}};
    // The list is read through the lambda at each query, so a test changes the network simply by
    // writing another address into interfaces.
    engine::NetworkAddress addresses{[this] { return interfaces; }};
    int connected = 0;
    int disconnected = 0;
};

TEST_F(ConnectionUpkeepTest, PingsStartOnlyOnceJoinedAndCountAsDecimalText) {
    Open();
    Run(10);
    EXPECT_EQ(Sent("ping"), 0) << "no ping before the join succeeds";
    ASSERT_TRUE(server->AnswerLast("joinTable", JoinReply(0)));
    Run(6.5);
    // With a ping every 2 s, 6.5 s hold three of them. The text is the count before it is raised,
    // so the first ping says "0".
    EXPECT_EQ(PingTexts(), (std::vector<std::string>{"0", "1", "2"}));
    // Any acknowledgement, and every "pong", starts the count again.
    server->AnswerLast("ping", {{"status", 1}});
    Step();
    EXPECT_EQ(gm->Upkeep().pingCount, 0);
    Run(2.1);
    Deliver("pong", json::object());
    EXPECT_EQ(gm->Upkeep().pingCount, 0);
    Run(2.1);
    // The "pong" set the count to 0, so the next ping starts over with "0".
    EXPECT_EQ(PingTexts().back(), "0");
}

TEST_F(ConnectionUpkeepTest, PingCountingTurnsTheStatusOffAndOnAtTheChecks) {
    Playing();
    // The rows below depend on these two defaults: the limit of 3 decides in which row the status
    // turns, and the interval of 2 s makes one row hold one ping.
    ASSERT_EQ(gm->Upkeep().pingDropCount, 3);
    ASSERT_EQ(gm->Upkeep().waitTime, 2);
    // Each row: what happens before the next ping interval, and the status and listener calls after it.
    struct Row {
        const char* what;
        int answerBefore;  // -1 no answer; 0 an acknowledgement of the last ping; 1 a "pong"
        Status status;
        int connectedCalls, disconnectedCalls;
    };
    // The checks run right after each ping goes out (count 1, 2, ...): drop count + 1 = 4
    // unanswered pings turn the status Off at the check that follows the fourth.
    const Row rows[] = {
        {"1 unanswered", -1, Status::On, 0, 0},      {"2 unanswered", -1, Status::On, 0, 0},
        {"3 unanswered (equal)", -1, Status::On, 0, 0}, {"4 unanswered", -1, Status::Off, 0, 1},
        {"5 unanswered", -1, Status::Off, 0, 1},     {"answered: On at the next check", 0, Status::On, 1, 1},
    };
    // Stopping shortly before a ping keeps the row limits clear of the ping times, so that Run(2)
    // holds exactly one ping and its check.
    Run(1.9);  // just before the first ping
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The acknowledgement sets the count to 0 and the next ping raises it to 1, which is below
        // 3, so the check turns the status On. The listener numbers are totals, which is why
        // disconnected stays 1 in the last row.
        if (row.answerBefore == 0) server->AnswerLast("ping", {{"status", 1}});
        Run(2);
        EXPECT_EQ(gm->Upkeep().currentInternetStatus, row.status);
        EXPECT_EQ(connected, row.connectedCalls);
        EXPECT_EQ(disconnected, row.disconnectedCalls);
    }
    // Equal counts change nothing either way: Off stays Off at a count of exactly the drop count.
    gm->Upkeep().ChangeCurrentInternetStatus(Status::Off);
    EXPECT_EQ(disconnected, 2);
    // The status was set to Off by hand, and a count of 3 is neither above nor below the drop
    // count. If On were chosen for an equal count, connected would rise to 2 here.
    gm->Upkeep().pingCount = 2;  // the next ping makes it 3
    Run(2);
    EXPECT_EQ(gm->Upkeep().currentInternetStatus, Status::Off);
    EXPECT_EQ(connected, 1);
    // Setting the status it already has invokes no listener.
    gm->Upkeep().ChangeCurrentInternetStatus(Status::Off);
    EXPECT_EQ(disconnected, 2);
}

TEST_F(ConnectionUpkeepTest, PingsWhileDisconnectedCountButAreNotBuffered) {
    Playing();
    // Empties the list of sent events, so PingTexts sees only what goes out after the drop.
    server->TakeSent();
    server->DropConnection();
    Step();
    Run(10.1);
    // At one ping every 2 s, 10.1 s raise the count five times although nothing reaches the
    // server. This is what turns the status Off during an outage.
    EXPECT_GE(gm->Upkeep().pingCount, 5);
    EXPECT_EQ(gm->Upkeep().currentInternetStatus, Status::Off);
    server->RestoreConnection();
    Run(6);
    ASSERT_TRUE(connection->Client().IsConnected());
    // A ping held back in a buffer would still carry its old text, such as "0" or "1", while one
    // made after the reconnect carries at least 5.
    for (const std::string& text : PingTexts()) EXPECT_GE(std::stoll(text), 5) << "a stale ping went out on the reconnect";
    EXPECT_LE(PingTexts().size(), 4u);
}

TEST_F(ConnectionUpkeepTest, PingCountWrapsAtTheModulus) {
    Playing();
    const struct {
        std::int64_t count;
        const char* sent;
    } cases[] = {{1000000006, "1000000006"}, {1000000007, "0"}, {1000000007LL * 2 + 5, "5"}};
    // The count itself may pass the modulus; only the text sent is reduced. 2 x 1000000007 + 5
    // gives "5". The type has to be 64 bits wide, and 2.05 s hold one ping.
    for (const auto& c : cases) {
        gm->Upkeep().pingCount = c.count;
        const int before = Sent("ping");
        Run(2.05);
        ASSERT_EQ(Sent("ping"), before + 1);
        EXPECT_EQ(PingTexts().back(), c.sent);
    }
}

TEST_F(ConnectionUpkeepTest, ANetworkChangeTurnsOffAtOnceAndTheNextAnswerBringsItBack) {
    Playing();
    Run(0.5);
    interfaces[0].address = "2001:db8::2";  // a new network
    Step();
    EXPECT_EQ(gm->Upkeep().currentInternetStatus, Status::Off);
    EXPECT_EQ(disconnected, 1) << "the disconnected listeners run at once";
    // A count of 1000 is far above the drop count of 3, so the checks keep the status Off until an
    // answer sets the count back to 0. Without it, the next check could find a low count and turn
    // the status On with no word from the server.
    EXPECT_EQ(gm->Upkeep().pingCount, 1000);
    EXPECT_EQ(gm->Upkeep().lastIP, "2001:db8::2");
    Run(2);
    EXPECT_EQ(PingTexts().back(), "1000");
    server->AnswerLast("ping", {{"status", 1}});
    // The answer only resets the count. The status changes at the check after the next ping, so
    // one more interval has to pass.
    Run(2);
    EXPECT_EQ(gm->Upkeep().currentInternetStatus, Status::On);
    EXPECT_EQ(connected, 1);
    // An unreachable network counts as a change on every frame it lasts.
    app.Device().SetReachable(false);
    Step();
    EXPECT_EQ(gm->Upkeep().currentInternetStatus, Status::Off);
    // The earlier answer had brought the count back to a low value, so the 1000 must have been
    // written again by this frame.
    EXPECT_EQ(gm->Upkeep().pingCount, 1000);
}

TEST_F(ConnectionUpkeepTest, TheBoardShowsReconnectingWhileTheConnectionCountsAsLost) {
    Playing();
    interfaces[0].address = "2001:db8::9";
    Step();
    ASSERT_TRUE(HudShown());
    EXPECT_EQ(HudText(), "Reconnecting...");
    EXPECT_TRUE(OrvuHud::Instance->extraMessage->Active());
    // The watchdog goes with an indicator that waits for one reply. An outage has no set length,
    // so this notice has none and stays until the status is On.
    EXPECT_FALSE(OrvuHud::Instance->WatchdogRunning());
    Run(2);
    server->AnswerLast("ping", {{"status", 1}});
    Run(2.1);
    EXPECT_EQ(gm->Upkeep().currentInternetStatus, Status::On);
    EXPECT_FALSE(HudShown());

    // An indicator that a wait put up (the rejoin's "Loading", with its watchdog) is left alone.
    OrvuHud::Instance->ShowHud("Loading");
    interfaces[0].address = "2001:db8::a";
    Step();
    EXPECT_EQ(HudText(), "Loading");
    EXPECT_TRUE(OrvuHud::Instance->WatchdogRunning());
    Run(2);
    server->AnswerLast("ping", {{"status", 1}});
    Run(2.1);
    EXPECT_EQ(gm->Upkeep().currentInternetStatus, Status::On);
    EXPECT_TRUE(HudShown());
}

TEST_F(ConnectionUpkeepTest, BackgroundStopsTheWatchersAndForegroundRejoins) {
    Playing();
    ASSERT_TRUE(gm->Upkeep().WatchersRunning());
    app.Application().QueueInput({engine::InputEvent::Type::Pause});
    Step();
    ASSERT_NE(server->LastSent("go_in_background"), nullptr);
    EXPECT_EQ(server->LastSent("go_in_background")->data, json::object());
    // Clearing IsJoinSuccess is part of going to the background; a successful rejoin sets it again
    // below.
    EXPECT_FALSE(gm->IsJoinSuccess);
    EXPECT_FALSE(gm->Upkeep().WatchersRunning());
    const int pings = Sent("ping");
    Run(30);
    EXPECT_EQ(Sent("ping"), pings) << "no ping while in the background";

    app.Application().QueueInput({engine::InputEvent::Type::Resume});
    Step();
    EXPECT_TRUE(gm->Upkeep().WatchersRunning());
    EXPECT_TRUE(HudShown());
    EXPECT_EQ(HudText(), "Loading");
    ASSERT_NE(server->LastSent("join_previous"), nullptr);
    EXPECT_EQ(server->LastSent("join_previous")->data, json::object());
    // The snapshot differs from the board of before, with seat 2's first token on 3 and a 5 in the
    // queue, so the checks can tell a restored board from one left as it was.
    ASSERT_TRUE(AnswerRejoin(Rejoin(0, 2, "move", {5}, 20, TwoPlayerTable({-1, -1, -1, -1}, {3, -1, -1, -1}))));
    EXPECT_TRUE(gm->IsJoinSuccess);
    EXPECT_EQ(gm->Model().Index(2, 0), 3) << "the board comes from the snapshot";
    EXPECT_EQ(gm->CurrentTurn, 2);
    EXPECT_EQ(gm->DiceArray, std::vector<int>{5});
    EXPECT_TRUE(HudShown()) << "the indicator stays up 2 s";
    Run(2.1);
    EXPECT_FALSE(HudShown());
    EXPECT_FALSE(OnTitle());
}

TEST_F(ConnectionUpkeepTest, FocusLostForMoreThanNinetySecondsReturnsToTheTitle) {
    struct Case {
        double away;
        bool title;
    };
    // 89 and 91 lie on either side of the limit of 90 s. The time away is measured on the game
    // clock, which Run moves on while the app is in the background.
    for (const Case c : {Case{30, false}, Case{89, false}, Case{91, true}}) {
        SCOPED_TRACE(c.away);
        Playing();
        app.Application().QueueInput({engine::InputEvent::Type::FocusLost});
        app.Application().QueueInput({engine::InputEvent::Type::Pause});
        Step();
        Run(c.away);
        app.Application().QueueInput({engine::InputEvent::Type::Resume});
        app.Application().QueueInput({engine::InputEvent::Type::FocusGained});
        Step();
        EXPECT_EQ(OnTitle(), c.title);
        if (c.title) {
            EXPECT_EQ(Sent("leaveTable"), 0) << "nothing more is said to the server";
        } else {
            EXPECT_EQ(HudText(), "Loading");
            // An absence that was short enough is cleared on return, so it cannot be added to the
            // next one.
            EXPECT_EQ(gm->Upkeep().ExitTime, 0);
        }
        app.Application().QueueInput({engine::InputEvent::Type::FocusLost});  // the next case starts unfocused
        Step();
        app.Application().QueueInput({engine::InputEvent::Type::FocusGained});
        Step();
    }
}

TEST_F(ConnectionUpkeepTest, AfterTheEndNeitherTheForegroundNorAReconnectLeavesTheResults) {
    Playing();
    json ranks = {{"room", kRoom}, {"game_data", json::array()}};
    for (int s = 0; s < 4; ++s)
        ranks["game_data"].push_back({{"player_index", s}, {"rank", s == 0 ? 1 : 0}, {"amount", s == 0 ? 20 : 0}, {"name", "P"}});
    Deliver("end_game", ranks);
    Run(0.6);
    ASSERT_EQ(gm->CurrentPhase(), OnLineGameManager::Phase::Over);
    app.Application().QueueInput({engine::InputEvent::Type::Pause});
    Step();
    app.Application().QueueInput({engine::InputEvent::Type::Resume});
    Step();
    // Once the game is over there is nothing to rejoin, and coming to the foreground must leave
    // the results on screen.
    EXPECT_EQ(Sent("join_previous"), 0);
    server->DropConnection();
    Step();
    server->RestoreConnection();
    Run(6);
    // During a game this same answer, joined 0, sends the player to the title. Here it must not,
    // because a player whose game has ended is no longer at the table.
    server->AnswerLast("join", {{"status", 1}, {"joined", 0}});
    Step();
    EXPECT_FALSE(OnTitle());
    EXPECT_TRUE(gm->WinUI->Active());
}

TEST_F(ConnectionUpkeepTest, FocusLostBeforeTheStartDoesNotCountOnceStarted) {
    Open();
    app.Application().QueueInput({engine::InputEvent::Type::FocusLost});
    Step();
    ASSERT_TRUE(server->AnswerLast("joinTable", JoinReply(0)));
    Step();
    Deliver("startGame", JoinReply(2));
    Run(100);  // game time far past 90 s, but the focus was lost before the game started
    app.Application().QueueInput({engine::InputEvent::Type::FocusGained});
    Step();
    EXPECT_FALSE(OnTitle());
}

TEST_F(ConnectionUpkeepTest, KeysMAndNStandInForTheBackgroundAndBack) {
    Playing();
    engine::InputEvent m{engine::InputEvent::Type::Key};
    m.text = "m";
    app.Application().QueueInput(m);
    Step();
    // The two keys send the same events as Pause and Resume, so the background rules can be tried
    // with a keyboard.
    EXPECT_EQ(Sent("go_in_background"), 1);
    engine::InputEvent n{engine::InputEvent::Type::Key};
    n.text = "n";
    app.Application().QueueInput(n);
    Step();
    EXPECT_EQ(Sent("join_previous"), 1);
}

TEST_F(ConnectionUpkeepTest, ReconnectSendsJoinAndFollowsItsAnswer) {
    struct Case {
        json ack;
        bool rejoins, title;
    };
    // Both fields count, and status comes first: only with status 1 does joined choose between the
    // rejoin and the title. A status of 0, or none, changes nothing even though joined is 1.
    const Case cases[] = {
        {{{"status", 1}, {"joined", 1}}, true, false},
        {{{"status", 1}, {"joined", 0}}, false, true},
        {{{"status", 0}, {"joined", 1}}, false, false},
        {{{"joined", 1}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ack.dump());
        Playing();
        // Clears the events of the setup, so that the "join" and "join_previous" found below
        // belong to this reconnect.
        server->TakeSent();
        server->DropConnection();
        Step();
        EXPECT_EQ(gm->toasts.back(), "Something went wrong please check your internet");
        server->RestoreConnection();
        Run(6);  // the client's own reconnection
        ASSERT_TRUE(connection->Client().IsConnected());
        ASSERT_NE(server->LastSent("join"), nullptr);
        EXPECT_EQ(server->LastSent("join")->data, json({{"token", "key-1"}}));
        // A value other than 0 is planted, so that the reset that comes with the rejoin can be
        // seen.
        gm->Upkeep().pingCount = 7;
        server->AnswerLast("join", c.ack);
        Step();
        EXPECT_EQ(server->LastSent("join_previous") != nullptr, c.rejoins);
        if (c.rejoins) {
            EXPECT_EQ(gm->Upkeep().pingCount, 0);
        }
        EXPECT_EQ(OnTitle(), c.title);
    }
}

TEST_F(ConnectionUpkeepTest, ForegroundWhileDisconnectedLeavesTheRejoinToTheReconnect) {
    Playing();
    server->DropConnection();
    Step();
    app.Application().QueueInput({engine::InputEvent::Type::Pause});
    Step();
    app.Application().QueueInput({engine::InputEvent::Type::Resume});
    Step();
    EXPECT_EQ(Sent("join_previous"), 0) << "it would reach the server before the socket is known";
    server->RestoreConnection();
    Run(6);
    ASSERT_TRUE(server->AnswerLast("join", {{"status", 1}, {"joined", 1}}));
    Step();
    // Exactly one rejoin is sent, by the answer to "join". The foreground's own request was
    // dropped and not put off, or there would be two.
    EXPECT_EQ(Sent("join_previous"), 1);
}

// The local move phase with a single six and every token at home: token 0 is sent by itself.
json LocalSix() { return {{"room", kRoom}, {"position", 0}, {"dices_rolled", {6}}}; }

// Where each "move_made" and "join" went, in the order the server saw them.
std::vector<std::string> Order(const std::vector<net::FakeSocketIoClient::SentEvent>& sent) {
    // Leaves out pings and other upkeep, whose number depends on timing, and keeps the three
    // events whose order matters.
    std::vector<std::string> order;
    for (const auto& event : sent)
        if (event.event == "move_made" || event.event == "join" || event.event == "join_previous") order.push_back(event.event);
    return order;
}

TEST_F(ConnectionUpkeepTest, AMoveDecidedDuringAnOutageIsNotSentBeforeTheJoinAndGoesOutOnce) {
    Playing(0);
    Deliver("make_move", LocalSix());
    server->DropConnection();
    Run(0.3);  // the move decision runs while the network is gone
    // Cleared while still offline, after the decision has run, so a move that was held back and
    // sent on reconnect would appear before "join" in the list.
    server->TakeSent();
    server->RestoreConnection();
    Run(6);
    ASSERT_TRUE(connection->Client().IsConnected());
    EXPECT_EQ(Order(server->Sent()), (std::vector<std::string>{"join"})) << "nothing game-related before the join's answer";
    ASSERT_TRUE(server->AnswerLast("join", {{"status", 1}, {"joined", 1}}));
    Step();
    // The server still shows the move phase with the 6, so the board decides afresh from the
    // snapshot. The move decided offline is not sent as well, which the count of 1 below confirms.
    ASSERT_TRUE(AnswerRejoin(Rejoin(0, 0, "move", {6})));
    Run(1);
    EXPECT_EQ(Order(server->Sent()), (std::vector<std::string>{"join", "join_previous", "move_made"}));
    ASSERT_TRUE(server->AnswerLast("move_made", {{"status", 1}}));
    Run(3);
    EXPECT_EQ(Sent("move_made"), 1);
    EXPECT_EQ(gm->Model().Index(0, 0), 0) << "the token left home once";
}

TEST_F(ConnectionUpkeepTest, ARejoinAnsweredWhileAMoveAwaitsItsAcknowledgementDoesNotSendItAgain) {
    // The foreground's rejoin asks before the move goes out, so its snapshot still shows the
    // move phase the move has just been sent for.
    Playing(0);
    Deliver("make_move", LocalSix());
    // The request for the snapshot leaves before the move does; the 0.3 s below then give the
    // decision time to send it.
    gm->BackgroundJoinPreviousGame();
    Run(0.3);
    ASSERT_EQ(Sent("move_made"), 1);
    // The snapshot is out of date and offers the 6 again. As the earlier move is still waiting for
    // its acknowledgement, the board must not decide a second time, or one roll would move two
    // tokens.
    ASSERT_TRUE(AnswerRejoin(Rejoin(0, 0, "move", {6})));
    Run(1);
    EXPECT_EQ(Sent("move_made"), 1) << "one move per decision";
    ASSERT_TRUE(server->AnswerLast("move_made", {{"status", 1}}));
    Run(3);
    EXPECT_EQ(Sent("move_made"), 1);
    EXPECT_EQ(gm->Model().Index(0, 0), 0);
}

TEST_F(ConnectionUpkeepTest, AMoveWhoseAcknowledgementIsLostWithTheConnectionIsDecidedAgainFromTheRejoin) {
    Playing(0);
    Deliver("make_move", LocalSix());
    Run(0.3);
    ASSERT_EQ(Sent("move_made"), 1);
    server->DropConnection();  // the server never got it: its rejoin shows the same move phase
    Step();
    server->RestoreConnection();
    Run(6);
    ASSERT_TRUE(server->AnswerLast("join", {{"status", 1}, {"joined", 1}}));
    Step();
    ASSERT_TRUE(AnswerRejoin(Rejoin(0, 0, "move", {6})));
    Run(1);
    // The first move and its repeat are both in the list. Unlike a rejoin on a live connection,
    // the drop ends the wait for the acknowledgement, so the same snapshot now leads to a new
    // decision.
    EXPECT_EQ(Sent("move_made"), 2) << "the dropped move is sent again on the server's word";
}

TEST_F(ConnectionUpkeepTest, ARollTappedBeforeTheJoinIsAnsweredWaitsForTheRejoin) {
    Playing(0);
    Deliver("make_diceroll", {{"room", kRoom}, {"position", 0}, {"dice", 0}, {"dices_rolled", json::array()},
                              {"tokens", json::array()}});
    ASSERT_TRUE(gm->DiceClickable());
    server->DropConnection();
    Step();
    server->RestoreConnection();
    Run(6);
    // The socket is connected again, but "join" has no answer yet, so the server could not tell
    // whose roll this is. The tap sends nothing.
    gm->DiceThrow(0);
    Step();
    EXPECT_EQ(Sent("dice_rolled"), 0);
    ASSERT_TRUE(server->AnswerLast("join", {{"status", 1}, {"joined", 1}}));
    Step();
    // The 0 is the open slot for the roll to come, so the local seat has nothing queued and may
    // roll.
    ASSERT_TRUE(AnswerRejoin(Rejoin(0, 0, "roll", {0})));
    EXPECT_TRUE(gm->DiceClickable()) << "the rejoin gives the roll back";
    gm->DiceThrow(0);
    Step();
    EXPECT_EQ(Sent("dice_rolled"), 1);
}

TEST_F(ConnectionUpkeepTest, RejoinInTheRunningSceneRestoresQueueFaceAndTimer) {
    struct Case {
        const char* what;
        int turn;
        std::string type;
        json queue;
        std::vector<int> kept;
        std::string turnFace;
        bool diceClickable;
    };
    // In a roll phase the last entry is the slot of the coming roll and is dropped: [3, 5, 0]
    // keeps [3, 5]. The face is then the second-to-last of the kept values, here 3, or the only
    // one, as with [6, 4]. In a move phase nothing is dropped and the last value shows, so [2, 5]
    // gives 5.
    const Case cases[] = {
        {"local roll phase, [6, 4]", 0, "roll", {6, 4}, {6}, "6", true},
        {"local roll phase, two values left shows the second-to-last", 0, "roll", {6, 6, 0}, {6, 6}, "6", true},
        {"roll phase of the other, [3, 5, 0]", 2, "roll", {3, 5, 0}, {3, 5}, "3", false},
        {"roll phase with nothing queued keeps the face", 2, "roll", json::array(), {}, "keep", false},
        {"move phase of the other shows the last value", 2, "move", {2, 5}, {2, 5}, "5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Playing(c.turn);
        // A sprite name that no roll produces, so a face left alone can be told from one that was
        // set again.
        gm->UIPlayer[c.turn].DiceImage->sprite = "keep";
        gm->BackgroundJoinPreviousGame();
        Step();
        ASSERT_TRUE(AnswerRejoin(Rejoin(0, c.turn, c.type, c.queue, 12)));
        EXPECT_EQ(gm->DiceArray, c.kept);
        EXPECT_EQ(Face(c.turn), c.turnFace);
        EXPECT_EQ(gm->DiceClickable(), c.diceClickable);
        EXPECT_EQ(gm->lastMoveType, c.type == "roll" ? "DiceRoll" : "MakeMove");
        EXPECT_TRUE(gm->TimerRunning());
        if (c.turn != 0) {
            EXPECT_EQ(Face(0), gm->UIPlayer[0].DefaultDiceSprite) << "the local dice shows its default face";
        }
        EXPECT_EQ(gm->History(c.turn), c.kept);
        EXPECT_TRUE(gm->UIPlayer[c.turn].Dice->Active());
        // 2 - turn is the other seat at this table: 2 for seat 0 and 0 for seat 2.
        EXPECT_FALSE(gm->UIPlayer[2 - c.turn].Dice->Active());
        Run(1.05);
        EXPECT_EQ(gm->TimerText(c.turn), "12") << "the timer runs from turn_start_at";
    }
}

TEST_F(ConnectionUpkeepTest, RejoinInTheLocalMovePhaseStartsTheMoveDecisionAtOnce) {
    Playing(2);
    gm->BackgroundJoinPreviousGame();
    Step();
    ASSERT_TRUE(AnswerRejoin(Rejoin(0, 0, "move", {6})));
    EXPECT_FALSE(gm->DiceClickable());
    Run(0.2);
    // One 6 with every token at home: token 0 leaves home without a tap.
    ASSERT_NE(server->LastSent("move_made"), nullptr);
    // Index and value go out as text, so they are compared with "0" and "6". The empty default
    // makes a missing field fail the check.
    EXPECT_EQ(server->LastSent("move_made")->data.value("token_index", ""), "0");
    EXPECT_EQ(server->LastSent("move_made")->data.value("dice_value", ""), "6");
}

TEST_F(ConnectionUpkeepTest, RejoinRefusalsAndTheWaitingRoom) {
    Playing();
    gm->BackgroundJoinPreviousGame();
    Step();
    AnswerRejoin({{"status", 3}});
    EXPECT_FALSE(OnTitle()) << "other statuses change nothing in a running scene";
    gm->BackgroundJoinPreviousGame();
    Step();
    // In a running scene a refusal with status 0 goes straight to the title. A freshly opened
    // scene shows the failure panel with the message instead.
    AnswerRejoin({{"status", 0}, {"message", "You are not playing in any room"}});
    EXPECT_TRUE(OnTitle());

    // Before the start the waiting room comes back with the server's seconds, and no default.
    Open();
    server->AnswerLast("joinTable", JoinReply(0));
    Step();
    gm->BackgroundJoinPreviousGame();
    Step();
    // Asking for the rejoin hides the waiting room, and only the reply brings it back. Without
    // this check, a screen that had never gone away would pass.
    EXPECT_FALSE(gm->JoinWaitScreen->Active());
    json waiting = JoinReply(0);
    waiting["game_started"] = false;
    waiting["timerStart"] = 5;
    AnswerRejoin(waiting);
    EXPECT_TRUE(gm->JoinWaitScreen->Active());
    EXPECT_EQ(gm->CurrentPhase(), OnLineGameManager::Phase::Waiting);
    // The reply gave 5 s, so the wait has run out and the board leaves the table. With the join's
    // default of 120 s nothing would have been sent yet.
    Run(5.5);
    EXPECT_EQ(Sent("leaveTable"), 1);
}

TEST_F(ConnectionUpkeepTest, AFreshSceneOfAPlayerAlreadyInAGameRejoins) {
    // The flag makes a new scene ask for the running game instead of a seat. It is static and
    // would carry over to later tests, so it is put back at the end.
    TitleScreenChoices::AlreadyJoined = true;
    GameDefaults::LASTCOLOR(2);
    Open();
    EXPECT_EQ(Sent("joinTable"), 0);
    ASSERT_EQ(Sent("join_previous"), 1);
    // Seat 2 is the local player here. Its last token stands at 56, the highest index a snapshot
    // may hold, and counts as finished; the checks below read the others back by seat and token.
    json table = TwoPlayerTable({-1, 4, -1, -1}, {10, -1, -1, 56});
    ASSERT_TRUE(AnswerRejoin(Rejoin(2, 2, "roll", {6, 0}, 25, table)));
    EXPECT_EQ(gm->LOCALPLAYERID, 2);
    // The local player is shown in corner 0 whatever the seat number, so seat 2 is turned there.
    // Seat numbers in messages and in the model stay the server's.
    EXPECT_EQ(gm->CornerOf(2), 0);
    EXPECT_EQ(TitleScreenChoices::LocalColor, 2);
    EXPECT_EQ(TitleScreenChoices::NoOfPlayer, 2);
    EXPECT_EQ(gm->ColorOf(2), 2);
    EXPECT_EQ(gm->Model().Index(0, 1), 4);
    EXPECT_EQ(gm->Model().Index(2, 0), 10);
    EXPECT_TRUE(gm->Model().Finished(2, 3));
    // The queue [6, 0] loses its open slot and keeps the 6, as in a rejoin of a running scene.
    EXPECT_EQ(gm->DiceArray, std::vector<int>{6});
    EXPECT_TRUE(gm->DiceClickable());
    EXPECT_FALSE(HudShown());
    EXPECT_EQ(gm->CurrentPhase(), OnLineGameManager::Phase::Playing);

    // A refusal shows the failure panel; any other answer goes back to the title.
    Open();
    AnswerRejoin({{"status", 0}, {"message", "You are not playing in any room"}});
    EXPECT_TRUE(gm->JoinfaliedUI->Active());
    EXPECT_EQ(gm->txtJoinfaliedInfo->text, "You are not playing in any room");
    Open();
    AnswerRejoin({{"status", 2}});
    EXPECT_TRUE(OnTitle());
    TitleScreenChoices::AlreadyJoined = false;
}

TEST_F(ConnectionUpkeepTest, AFreshRejoinInTheLocalMovePhaseOrTheWaitingRoom) {
    TitleScreenChoices::AlreadyJoined = true;
    Open();
    ASSERT_TRUE(AnswerRejoin(Rejoin(0, 0, "move", {6})));
    EXPECT_FALSE(gm->DiceClickable());
    Run(0.2);
    ASSERT_NE(server->LastSent("move_made"), nullptr) << "the local move decision starts at once";
    EXPECT_EQ(server->LastSent("move_made")->data.value("dice_value", ""), "6");

    // A waiting room with no seconds left leaves the table at once: the server's 0 is not the
    // join's default of 120.
    Open();
    json waiting = JoinReply(0);
    waiting["game_started"] = false;
    waiting["timerStart"] = 0;
    ASSERT_TRUE(AnswerRejoin(waiting));
    Run(0.1);
    EXPECT_EQ(Sent("leaveTable"), 1);
    TitleScreenChoices::AlreadyJoined = false;
}

TEST_F(ConnectionUpkeepTest, BadRejoinSnapshotsAreIgnoredWithALogLine) {
    // Takes the reply by value, so a case changes its own copy and the good one stays whole. Each
    // row therefore has a single fault, and nothing else can be the reason it is refused.
    auto with = [](json reply, const std::function<void(json&)>& change) {
        change(reply);
        return reply;
    };
    // The tokens on 5 and 8 differ from the board that Playing sets up, so even a partly placed
    // snapshot would change the tree.
    const json good = Rejoin(0, 2, "move", {3}, 20, TwoPlayerTable({5, -1, -1, -1}, {8, -1, -1, -1}));
    const struct {
        const char* what;
        json reply;
    } cases[] = {
        {"token index 57", with(good, [](json& r) { r["table"]["users"][2]["tokens"][1] = 57; })},
        {"token index -2", with(good, [](json& r) { r["table"]["users"][0]["tokens"][0] = -2; })},
        {"three tokens", with(good, [](json& r) { r["table"]["users"][2]["tokens"] = {1, 2, 3}; })},
        {"a turn for an empty seat", with(good, [](json& r) { r["table"]["current_turn"] = 1; })},
        {"a turn for a seat past the table", with(good, [](json& r) { r["table"]["current_turn"] = 7; })},
        {"a queue of four", with(good, [](json& r) { r["dices_rolled"] = {1, 2, 3, 4}; })},
        {"a dice value of 7", with(good, [](json& r) { r["dices_rolled"] = {7}; })},
        {"a 0 outside the roll slot", with(good, [](json& r) { r["dices_rolled"] = {0}; })},
        {"no table", with(good, [](json& r) { r.erase("table"); })},
        {"no users", with(good, [](json& r) { r["table"].erase("users"); })},
        {"three users", with(good, [](json& r) { r["table"]["users"].erase(3); })},
        {"no position", with(good, [](json& r) { r.erase("position"); })},
        {"no current_turn", with(good, [](json& r) { r["table"].erase("current_turn"); })},
        {"no dices_rolled", with(good, [](json& r) { r.erase("dices_rolled"); })},
        {"no current_turn_type", with(good, [](json& r) { r.erase("current_turn_type"); })},
        {"an unknown turn type", with(good, [](json& r) { r["current_turn_type"] = "fly"; })},
        {"a queue that is text", with(good, [](json& r) { r["dices_rolled"] = "[3]"; })},
        {"another table", with(good, [](json& r) { r["table"]["room"] = "9999"; })},
        {"another local seat", with(good, [](json& r) { r["position"] = 2; })},
        {"another table size", with(good, [](json& r) { r["table"]["no_of_players"] = 4; })},
        {"not an object", json::array({1, 2})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Playing();
        // The whole board is recorded before the reply. An equal tree afterwards shows that the
        // reply was checked completely before anything was placed, even when the fault lies in the
        // last user or in the queue.
        const std::string before = gm->Tree();
        const std::vector<int> queue = gm->DiceArray;
        // Drops the lines logged during the setup, so the one found below was written for this
        // rejoin.
        logLines.clear();
        gm->BackgroundJoinPreviousGame();
        Step();
        AnswerRejoin(c.reply);
        EXPECT_EQ(gm->Tree(), before);
        EXPECT_EQ(gm->DiceArray, queue);
        EXPECT_TRUE(Logged("join_previous")) << "a log line says why";
        EXPECT_FALSE(OnTitle());
    }
    // The good one is placed.
    Playing();
    gm->BackgroundJoinPreviousGame();
    Step();
    AnswerRejoin(good);
    EXPECT_EQ(gm->Model().Index(0, 0), 5);
    EXPECT_EQ(gm->Model().Index(2, 0), 8);
}

TEST_F(ConnectionUpkeepTest, TokenListResyncAndTheProbe) {
    Playing();
    gm->RequestForTokenList();
    Step();
    ASSERT_NE(server->LastSent("requestTokens"), nullptr);
    EXPECT_EQ(server->LastSent("requestTokens")->data, json({{"room", kRoom}}));
    // The acknowledgement carries no tokens. They come in a separate "tokenList" event, which
    // names the players by user id and not by seat, so u2's second token ends up as token 1 of
    // seat 2.
    server->AnswerLast("requestTokens", {{"status", 1}});
    Deliver("tokenList", {{"tokens", {{{"user_id", "u0"}, {"tokens", {2, -1, -1, -1}}}, {{"user_id", "u2"}, {"tokens", {-1, 9, -1, -1}}}}}});
    EXPECT_EQ(gm->Model().Index(0, 0), 2);
    EXPECT_EQ(gm->Model().Index(2, 1), 9);

    gm->Upkeep().knock_knock();
    Step();
    ASSERT_NE(server->LastSent("knock_knock"), nullptr);
    EXPECT_EQ(server->LastSent("knock_knock")->data, json({{"test", "Hello"}}));
    logLines.clear();
    // The probe comes back both as an acknowledgement and as an event. The log is the only place
    // where this test looks for it.
    server->AnswerLast("knock_knock", {{"status", 1}, {"test", "Hello"}});
    Deliver("knock_knock", {{"test", "Hello"}});
    EXPECT_TRUE(Logged("knock_knock"));

    gm->Upkeep().ShowLoadingScreen();
    EXPECT_EQ(HudText(), "Reconnecting...");
    EXPECT_FALSE(OrvuHud::Instance->WatchdogRunning()) << "the notice stays until hidden";
    gm->Upkeep().HideLoadingScreen();
    EXPECT_FALSE(HudShown());
}

}  // namespace
}  // namespace tolvani
