// How soon another player's move shows on the online board: the server's "move_made" relay is
// delivered by the scripted socket, and the frame that reads it must already have the drawn token
// walking (lifted off its cell onto the top layer) and the model on the new cell. Measures the wall
// time of that frame and counts the frames until the walk started.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "board/TitleChoices.h"
#include "engine/headless/HeadlessApp.h"
#include "net/FakeSocketIoClient.h"
#include "net/MatchConnection.h"
#include "online/OnLineGameManager.h"
#include "services/SecurePrefs.h"

namespace {

using namespace tolvani;
using nlohmann::json;

json Table(int position) {
    json users = json::array();
    for (int s = 0; s < 4; ++s)
        users.push_back({{"name", "P" + std::to_string(s)}, {"id", "u" + std::to_string(s)}, {"position", s},
                         {"is_active", s % 2 == 0}, {"tokens", {-1, -1, -1, -1}}, {"life", 3}});
    return {{"status", 1}, {"position", position},
            {"table", {{"room", "1"}, {"room_fee", 10}, {"no_of_players", 2}, {"users", users}}}};
}

void BM_MoveRelayToWalkStart(benchmark::State& state) {
    engine::HeadlessApp app;
    SecurePrefs::Attach(&app.Store(), [] { return std::string("bench"); });
    auto fake = std::make_unique<net::FakeSocketIoClient>(app.Time());
    net::FakeSocketIoClient* server = fake.get();
    net::MatchConnection connection(std::move(fake));
    connection.EnsureConnected();
    connection.Poll();
    app.Application().AddPoller([&connection] { connection.Poll(); });
    TitleScreenChoices::RoomCode = "1";
    TitleScreenChoices::ISRandomJoin = false;
    TitleScreenChoices::AlreadyJoined = false;
    app.Application().RegisterScene(3, BuildOnlineBoardScene);
    app.Application().Start(3);
    app.Advance(2.5);
    server->AnswerLast("joinTable", Table(0));
    app.RunFrame();
    server->Deliver("startGame", Table(2));
    app.RunFrame();
    auto* board = app.Locate("OnLineGameManager")->GetBehaviour<OnLineGameManager>();
    // Seat 2's token 0 stands on path index 10 before every relay; the relay walks it by 3.
    const json placed = {{"tokens", {{{"user_id", "u0"}, {"tokens", {-1, -1, -1, -1}}}, {{"user_id", "u2"}, {"tokens", {10, -1, -1, -1}}}}}};
    const json walk = {{"room", "1"}, {"player_index", 2}, {"token_index", 0}, {"dice_value", 3}};
    Player* token = board->cornerTokens[board->CornerOf(2)][0];
    long frames = 0, moves = 0, landed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        server->Ping();  // the virtual clock runs on: keep the connection's watchdog fed
        server->Deliver("tokenList", placed);  // also ends the previous walk where the list says
        app.RunFrame();
        server->Deliver("move_made", walk);
        state.ResumeTiming();
        int waited = 0;
        while (!(board->Model().Index(2, 0) == 13 && token->Element::Parent() == board->TopUI) && waited < 10) {
            app.Advance(engine::HeadlessApp::kFrameStep);
            ++waited;
        }
        state.PauseTiming();
        frames += waited;
        ++moves;
        // Let this walk land, so every iteration times the same start from a resting token.
        for (int i = 0; i < 60 && board->TokenMoving(2, 0); ++i) app.Advance(engine::HeadlessApp::kFrameStep);
        landed += board->TokenMoving(2, 0) ? 0 : 1;
        state.ResumeTiming();
    }
    // Average frames from the relay's arrival to the token walking: 1 means the very frame that
    // reads the relay starts the walk.
    state.counters["frames_to_walk"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    state.counters["walks_landed"] = static_cast<double>(landed);
    state.counters["moves"] = static_cast<double>(moves);
    state.counters["connected"] = connection.Client().IsConnected() ? 1 : 0;
    SecurePrefs::Attach(nullptr, {});
}
BENCHMARK(BM_MoveRelayToWalkStart)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
