// Both boards draw a seat through the same panel: the same match state, reached through each
// board's own controller, leaves seat panels whose elements agree in kind, picture and colour.
// State: two players; the local seat rolls a 4 and brings its last token home (its winner's badge
// shows, the 4 stays in its history); the other seat has lost one life.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/TitleChoices.h"
#include "engine/headless/HeadlessApp.h"
#include "net/FakeHttpClient.h"
#include "net/FakeSocketIoClient.h"
#include "net/MatchConnection.h"
#include "offline/GameManager.h"
#include "offline/OfflineBoardScene.h"
#include "online/OnLineGameManager.h"
#include "services/GameDefaults.h"
#include "services/SecurePrefs.h"

namespace tolvani {
namespace {

using nlohmann::json;

constexpr const char* kRoom = "4711";

// Streams print floating-point values with six significant digits by default, so colours that
// differ only beyond that give the same text and compare as equal.
std::string ColorText(engine::Color c) {
    std::ostringstream out;
    out << c.r << ',' << c.g << ',' << c.b << ',' << c.a;
    return out.str();
}

// One line per element below the panel: its path, kind, picture and colour. The glow behind the
// dice and the turn ring breathe, so only their hue is compared.
void Describe(const engine::Element& element, const std::string& path, std::vector<std::string>& lines) {
    // The kind goes in as its enum number, so two elements with the same name and picture but of
    // different classes of element still give different lines.
    std::string line = path + " kind " + std::to_string(static_cast<int>(element.Kind()));
    if (const auto* image = dynamic_cast<const engine::Image*>(&element)) line += " sprite " + image->sprite;
    engine::Color colour = element.color;
    // Only the local copy gets full alpha; red, green and blue stay as they are and the element
    // itself is not touched.
    if (element.Name() == "DiceGlow" || element.Name() == "profileboard") colour.a = 1;
    line += " colour " + ColorText(colour);
    lines.push_back(line);
    // Depth first and in child order, so the order of siblings is part of what the two boards must
    // agree on.
    for (const auto& child : element.Children()) Describe(*child, path + "/" + child->Name(), lines);
}

// A panel that is not found gives an empty list rather than a failure here. The test refuses empty
// lists before it compares, since two missing panels would otherwise count as equal.
std::vector<std::string> PanelTree(engine::HeadlessApp& app, int corner) {
    std::vector<std::string> lines;
    const engine::Element* panel = app.Locate("Panel" + std::to_string(corner));
    if (panel) Describe(*panel, panel->Name(), lines);
    return lines;
}

// The time is counted in frame steps of the app, not on the wall clock. The condition is asked
// before each frame and once more after the last, so a change made by that last frame still
// counts.
bool RunUntil(engine::HeadlessApp& app, const std::function<bool()>& condition, double seconds) {
    for (double t = 0; t < seconds; t += engine::HeadlessApp::kFrameStep) {
        if (condition()) return true;
        app.Advance(engine::HeadlessApp::kFrameStep);
    }
    return condition();
}

// Returns the local seat's panel first and the other seat's second, the order OnlineLook uses too.
// Without a game manager both lists come back empty, which fails the test.
std::array<std::vector<std::string>, 2> OfflineLook() {
    engine::HeadlessApp app;
    SecurePrefs::Attach(&app.Store(), [] { return std::string("look-test-device"); });
    // These choices are static and outlive a single app, so each of the two runs sets what it
    // needs before its board scene starts.
    TitleScreenChoices::NoOfPlayer = 2;
    TitleScreenChoices::GameMode = GAMEMODE::LOCAL;
    TitleScreenChoices::LocalColor = 0;
    app.Application().RegisterScene(1, [](engine::Scene& scene) { scene.Root().Add<engine::Element>("Title"); });
    app.Application().RegisterScene(2, BuildOfflineBoardScene);
    app.Application().Start(2);
    app.RunFrame();
    auto* gm = app.Locate("GameManager")->GetBehaviour<GameManager>();
    EXPECT_NE(gm, nullptr);
    if (!gm) return {};
    gm->SetDiceSource([] { return 4; });
    EXPECT_TRUE(RunUntil(app, [&] { return gm->TurnStarted(); }, 5));
    // Three tokens stand on 56, the last step, and the fourth on 52, so the fixed roll of 4 takes
    // it to 52 + 4 = 56 and ends the match.
    for (int k = 0; k < 3; ++k) gm->PlaceToken(0, k, 56);
    gm->PlaceToken(0, 3, 52);
    gm->SetLives(2, 2);
    EXPECT_EQ(app.Tap("Panel0/Dice"), "");
    EXPECT_TRUE(RunUntil(app, [&] { return gm->MatchOver(); }, 10));
    app.Advance(1);
    std::array<std::vector<std::string>, 2> look{PanelTree(app, 0), PanelTree(app, 2)};
    // The preferences were pointed at this app's store, and the app is destroyed on return, so
    // they are detached first.
    SecurePrefs::Attach(nullptr, {});
    return look;
}

// Four entries, as the table has four seats, with players only on the even ones: s = 2 gives "P2",
// "u2" and "102", while s = 1 has an empty name and id and is inactive. Each starts with 3 lives.
json Users() {
    json users = json::array();
    for (int s = 0; s < 4; ++s) {
        const bool seated = s % 2 == 0;
        users.push_back({{"name", seated ? "P" + std::to_string(s) : ""},
                         {"id", seated ? "u" + std::to_string(s) : ""},
                         {"numeric_id", std::to_string(100 + s)},
                         {"profile_pic", ""},
                         {"position", s},
                         {"is_active", seated},
                         {"is_done", false},
                         {"is_left", false},
                         {"rank", 0},
                         {"tokens", {-1, -1, -1, -1}},
                         {"life", 3}});
    }
    return users;
}

std::array<std::vector<std::string>, 2> OnlineLook() {
    engine::HeadlessApp app;
    SecurePrefs::Attach(&app.Store(), [] { return std::string("look-test-device"); });
    GameDefaults::AUTH_KEY("key-1");
    auto fake = std::make_unique<net::FakeSocketIoClient>(app.Time());
    // The raw pointer is taken before the fake moves into the connection; the test needs it
    // afterwards to play the server's part.
    net::FakeSocketIoClient* server = fake.get();
    auto connection = std::make_unique<net::MatchConnection>(std::move(fake));
    connection->EnsureConnected();
    connection->Poll();
    net::MatchConnection* kept = connection.get();
    app.Application().AddPoller([kept] { kept->Poll(); });
    auto* http = &app.Application().Keep<net::HttpClient>(std::make_shared<net::FakeHttpClient>());
    app.Application().AddPoller([http] { http->Poll(); });
    TitleScreenChoices::AlreadyJoined = false;
    TitleScreenChoices::ISRandomJoin = false;
    TitleScreenChoices::RoomCode = kRoom;
    TitleScreenChoices::LocalColor = 0;
    app.Application().RegisterScene(1, [](engine::Scene& scene) { scene.Root().Add<engine::Element>("Title"); });
    app.Application().RegisterScene(3, BuildOnlineBoardScene);
    app.Application().Start(3);
    app.RunFrame();
    app.Advance(2.3);
    auto step = [&] { app.Advance(engine::HeadlessApp::kFrameStep); };
    // A frame follows each event, so the board handles them one at a time in the order written
    // here.
    auto deliver = [&](const std::string& event, const json& data) {
        server->Deliver(event, data);
        step();
    };
    // The same snapshot serves twice, as the answer to the join request and as the data of the
    // start event.
    const json snapshot{{"status", 1},
                        {"position", 0},
                        {"table", {{"room", kRoom}, {"room_fee", 10}, {"no_of_players", 2}, {"users", Users()}}}};
    EXPECT_TRUE(server->AnswerLast("joinTable", snapshot));
    step();
    deliver("startGame", snapshot);
    // The same position as the PlaceToken calls of the offline run: 56, 56, 56 and 52 for the
    // local player, nothing moved for the other.
    const json tokens = json::array({json{{"user_id", "u0"}, {"tokens", {56, 56, 56, 52}}},
                                     json{{"user_id", "u2"}, {"tokens", {-1, -1, -1, -1}}}});
    // Takes seat 2 from 3 lives to 2, which the offline run sets directly with SetLives.
    deliver("life_deduct", {{"room", kRoom}, {"position", 2}, {"moved", true}});
    // Here the number comes from the server with the turn, so no dice source is replaced; the
    // history is still empty because nothing has been rolled.
    deliver("make_diceroll", {{"room", kRoom}, {"position", 0}, {"dice", 4}, {"dices_rolled", json::array()}, {"tokens", tokens}});
    EXPECT_EQ(app.Tap("Panel0/Dice"), "");
    step();
    EXPECT_TRUE(server->AnswerLast("dice_rolled", {{"dice", 4}, {"dices_rolled", {4}}}));
    app.Advance(0.7);
    // No token is tapped after this: the board has to send move_made on its own within the next
    // second, or the answer below finds no request to reply to.
    deliver("make_move", {{"room", kRoom}, {"position", 0}, {"dices_rolled", {4}}});
    app.Advance(1);
    EXPECT_TRUE(server->AnswerLast("move_made", json::object()));
    app.Advance(2);
    deliver("complete_turn", {{"room", kRoom}, {"player_position", 0}, {"rank", 1}});
    deliver("end_game", {{"room", kRoom},
                         {"game_data", json::array({json{{"player_index", 0}, {"rank", 1}, {"amount", 18}, {"name", "P0"}},
                                                    json{{"player_index", 2}, {"rank", 2}, {"amount", 0}, {"name", "P2"}}})}});
    app.Advance(1);
    auto* gm = app.Locate("OnLineGameManager")->GetBehaviour<OnLineGameManager>();
    // Confirms that the last token really went from 52 to 56 before the panels are read, so a
    // stalled move shows up here and not as a puzzling difference in pictures.
    EXPECT_EQ(gm->Tree(), "0: 56 56 56 56\n1: -1 -1 -1 -1\n2: -1 -1 -1 -1\n3: -1 -1 -1 -1\n");
    std::array<std::vector<std::string>, 2> look{PanelTree(app, 0), PanelTree(app, 2)};
    SecurePrefs::Attach(nullptr, {});
    return look;
}

TEST(BoardLook, TheSameMatchStateDrawsTheSameSeatPanelsOnBothBoards) {
    const auto offline = OfflineLook();
    const auto online = OnlineLook();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "the local seat, finished" : "the other seat, a life down");
        ASSERT_FALSE(offline[i].empty());
        EXPECT_EQ(online[i], offline[i]);
    }
    // The state itself shows: the badge, the rolled face, the history and the hearts.
    auto has = [](const std::vector<std::string>& lines, const std::string& start, const std::string& part) {
        // Searching backwards from position 0 tests only the start of the line. The added space
        // keeps "Panel0/Dice" from matching "Panel0/DiceGlow", and the first line with that path
        // decides the answer.
        for (const auto& line : lines)
            if (line.rfind(start + " ", 0) == 0) return line.find(part) != std::string::npos;
        return false;
    };
    // Looking at the online lists is enough, as they have just been compared with the offline
    // ones.
    EXPECT_TRUE(has(online[0], "Panel0/LeftImage", "sprite board/winner_1"));
    // The space after the 4 ends the sprite's name, so a longer name that begins with 4 does not
    // pass.
    EXPECT_TRUE(has(online[0], "Panel0/Dice", "sprite 4 "));
    EXPECT_TRUE(has(online[0], "Panel0/imgDiceHistory0", "sprite 4 "));
    // The hearts count from 0, so with two lives left Health1 is the last one lit and Health2 the
    // first one out.
    EXPECT_TRUE(has(online[1], "Panel2/Health1", "sprite board/heart_on"));
    EXPECT_TRUE(has(online[1], "Panel2/Health2", "sprite board/heart_off"));
}

}  // namespace
}  // namespace tolvani
