// The bench's automatic player on the online board, against the scripted socket on the virtual clock.

#include "online/AutoPlayer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board/TitleChoices.h"
#include "engine/headless/HeadlessApp.h"
#include "net/FakeSocketIoClient.h"
#include "net/MatchConnection.h"
#include "online/OnLineGameManager.h"
#include "services/GameDefaults.h"
#include "services/SecurePrefs.h"

namespace tolvani {
namespace {

using nlohmann::json;

// The board is given this code as its room, and the messages below repeat it.
constexpr const char* kRoom = "5150";

// The same shape serves as the answer to "joinTable" and as the data of "startGame". The users
// list has four entries even for two players: seats 1 and 3 are there with no name and inactive. A
// token at -1 is at home.
json Table(int position) {
    json users = json::array();
    for (int s = 0; s < 4; ++s)
        users.push_back({{"name", s % 2 == 0 ? "P" + std::to_string(s) : ""}, {"id", "u" + std::to_string(s)},
                         {"position", s}, {"is_active", s % 2 == 0}, {"tokens", {-1, -1, -1, -1}}, {"life", 3}});
    return {{"status", 1}, {"position", position},
            {"table", {{"room", kRoom}, {"room_fee", 10}, {"no_of_players", 2}, {"users", users}}}};
}

// A two-seat table where the local player holds seat 0, with the automatic player in the app root.
class AutoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SecurePrefs::Attach(&app.Store(), [] { return std::string("autoplay-test"); });
        GameDefaults::AUTH_KEY("key-1");
        auto fake = std::make_unique<net::FakeSocketIoClient>(app.Time());
        // The connection takes ownership of the fake socket, so a bare pointer is kept first. It
        // is good only as long as the connection lives.
        server = fake.get();
        connection = std::make_unique<net::MatchConnection>(std::move(fake));
        connection->EnsureConnected();
        connection->Poll();
        net::MatchConnection* kept = connection.get();
        app.Application().AddPoller([kept] { kept->Poll(); });
        // These choices are static and could hold values from an earlier test. Without
        // AlreadyJoined the board sends "joinTable", which is answered below.
        TitleScreenChoices::AlreadyJoined = false;
        TitleScreenChoices::ISRandomJoin = false;
        TitleScreenChoices::RoomCode = kRoom;
        TitleScreenChoices::LocalColor = 0;
        app.Application().RegisterScene(3, BuildOnlineBoardScene);
        // The player sits under the persistent root and not in the board's scene, so it has to
        // find the board by itself once scene 3 has started.
        app.Application().Persistent().Root().Add<engine::Element>("AutoPlayer")->AddBehaviour<AutoPlayer>();
        app.Application().Start(3);
        app.RunFrame();
        board = app.Locate("OnLineGameManager")->GetBehaviour<OnLineGameManager>();
        ASSERT_NE(board, nullptr);
        // A fixed seed makes the board's random choices the same on every run.
        board->Random().seed(3);
        // The board sends "joinTable" only after a short wait, and there has to be one before
        // AnswerLast can answer it.
        app.Advance(2.3);
        ASSERT_TRUE(server->AnswerLast("joinTable", Table(0)));
        Deliver("startGame", Table(0));
        ASSERT_EQ(board->CurrentPhase(), OnLineGameManager::Phase::Playing);
    }
    // The store belongs to the app, which is destroyed with the fixture, so the settings must let
    // go of it first.
    void TearDown() override { SecurePrefs::Attach(nullptr, {}); }

    // Data delivered to the socket reaches the board through the poller, so a frame is run before
    // anything is checked.
    void Deliver(const std::string& event, const json& data) {
        server->Deliver(event, data);
        app.Advance(engine::HeadlessApp::kFrameStep);
    }
    // Opens the roll phase for a seat. The tokens given are those of seat 0, the local player;
    // seat 2 stays at home.
    void RollPhase(int seat, json tokens) {
        Deliver("make_diceroll", {{"room", kRoom}, {"position", seat}, {"dice", 0}, {"dices_rolled", json::array()},
                                  {"tokens", {{{"user_id", "u0"}, {"tokens", tokens}}, {{"user_id", "u2"}, {"tokens", {-1, -1, -1, -1}}}}}});
    }
    int Sent(const std::string& event) {
        int n = 0;
        for (const auto& sent : server->Sent()) n += sent.event == event;
        return n;
    }

    engine::HeadlessApp app;
    std::unique_ptr<net::MatchConnection> connection;
    net::FakeSocketIoClient* server = nullptr;
    OnLineGameManager* board = nullptr;
};

TEST_F(AutoPlayerTest, RollsOnlyOnItsOwnTurnAndOnlyOnce) {
    RollPhase(2, {-1, -1, -1, -1});
    app.Advance(2);
    EXPECT_EQ(Sent("dice_rolled"), 0) << "another seat's roll phase";
    RollPhase(0, {-1, -1, -1, -1});
    app.Advance(2);
    ASSERT_EQ(Sent("dice_rolled"), 1) << "the acknowledgement has not come: no second roll";
    // The pending dice go out as the text "[]" and not as an empty array, and the comparison keeps
    // the two apart.
    EXPECT_EQ(server->LastSent("dice_rolled")->data, json({{"room", kRoom}, {"pending_dices", "[]"}}));
}

// The board waits for a tap when two or more moves are open; the player taps one of the offered
// tokens (and a value on the panel when it opens) and the move goes out as the user's own.
TEST_F(AutoPlayerTest, TakesAMoveTheBoardOffersAsTheUsersOwn) {
    struct Case {
        const char* what;
        json tokens;
        json queue;
        std::vector<int> tokensAllowed;
        int value;
    };
    // With 4 in the queue only the tokens at 10 and 20 can move. With 6 and 3 the token at 10 can
    // use either value, but the three at home can leave only on the six, so no single value is
    // expected and -1 skips that check.
    const Case cases[] = {
        {"two tokens can move the one value", {10, 20, -1, -1}, {4}, {0, 1}, 4},
        {"two values: a value from the panel, or the six for a token at home", {10, -1, -1, -1}, {6, 3}, {0, 1, 2, 3}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The socket's list of sent events grows over both cases, so the moves are counted from
        // here.
        const int before = Sent("move_made");
        RollPhase(0, c.tokens);
        app.Advance(1);
        Deliver("make_move", {{"room", kRoom}, {"position", 0}, {"dices_rolled", c.queue}});
        app.Advance(2);
        ASSERT_EQ(Sent("move_made"), before + 1) << "one move, however long the acknowledgement takes";
        const json& move = server->LastSent("move_made")->data;
        EXPECT_EQ(move["skip_turn"], "False");
        const int token = std::stoi(move["token_index"].get<std::string>());
        const int value = std::stoi(move["dice_value"].get<std::string>());
        EXPECT_NE(std::find(c.tokensAllowed.begin(), c.tokensAllowed.end(), token), c.tokensAllowed.end()) << token;
        if (c.value > 0) {
            EXPECT_EQ(value, c.value);
        }
        // Whatever token and value were picked, the pair must be legal by the board's own rule.
        // This catches, for instance, a token at home sent off with the 3.
        EXPECT_TRUE(board->CanMove(0, token, value)) << token << " by " << value;
        // Acknowledging the move ends the wait, so the next case does not start with a move still
        // open.
        ASSERT_TRUE(server->AnswerLast("move_made", json::object()));
        app.Advance(2);
    }
}

}  // namespace
}  // namespace tolvani
