// Rejoin time on the loopback: the game as it ships (InstallApp, the real Socket.IO client) in a
// headless app, seated at a running two-player table of the stand-in servers. Each round closes
// the match connection and opens it again; the time runs from the "connect" event (the connection
// is back) to the rejoin snapshot placed on the board ("join" answered, "join_previous" answered,
// board, queue, turn and timer restored). By default frames run back to back, so the figure is the
// protocol and the board's own work; --frame-ms 17 waits that long between frames, as a 60 Hz
// display's frame loop would.
//
//   RejoinTimeBench [--count N] [--frame-ms F]
//   prints one JSON line: count, frame_ms, median_ms, p99_ms, min_ms, max_ms

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/AppSetup.h"
#include "engine/headless/HeadlessApp.h"
#include "net/MatchConnection.h"
#include "online/OnLineGameManager.h"
#include "services/GameDefaults.h"
#include "tests/app/LineProcess.h"

namespace {

using namespace tolvani;
using Clock = std::chrono::steady_clock;

int frameMillis = 0;

bool RunUntil(engine::HeadlessApp& app, const std::function<bool()>& done, double seconds, bool advance) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        if (advance) app.Advance(engine::HeadlessApp::kFrameStep);
        else app.RunFrame();
        if (done()) return true;
        pollfd none{-1, 0, 0};
        poll(&none, 0, advance ? 0 : frameMillis);
    }
    return done();
}

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(fraction * (values.size() - 1) + 0.5));
    return values[index];
}

}  // namespace

int main(int argc, char** argv) {
    int count = 50;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--count") == 0) count = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--frame-ms") == 0) frameMillis = std::clamp(std::atoi(argv[i + 1]), 0, 100);
    }

    testing::LineProcess table("node", {std::string(TOLVANI_SOURCE_DIR) + "/bench/rejoin/rejoin_table.js"});
    const nlohmann::json info = table.ReadJson(60);
    if (!info.is_object() || !info.contains("token")) {
        std::fprintf(stderr, "the stand-in table did not start: %s\n", info.dump().c_str());
        return 1;
    }
    engine::HeadlessApp app;
    AppOptions options;
    options.apiUrl = info["api"];
    options.socketUrl = info["socket"];
    InstallApp(app.Application(), options);
    GameDefaults::AUTH_KEY(info["token"].get<std::string>());
    app.Application().Start(0);
    // The splash, the automatic sign-in, the title screen's "join" (the user is seated) and scene 3's
    // own rejoin, on the virtual clock.
    auto seated = [] {
        return OnLineGameManager::Instance && OnLineGameManager::Instance->CurrentPhase() == OnLineGameManager::Phase::Playing;
    };
    if (!RunUntil(app, seated, 60, true)) {
        std::fprintf(stderr, "the game did not reach the running table\n");
        return 1;
    }
    net::SocketIoClient& client = app.Application().Find<net::MatchConnection>()->Client();
    Clock::time_point connectedAt;
    net::Subscription watch = client.On("connect", [&](const nlohmann::json&) { connectedAt = Clock::now(); });
    std::vector<double> millis;
    for (int round = 0; round < count; ++round) {
        OnLineGameManager* board = OnLineGameManager::Instance;
        if (!board) break;
        const int placed = board->rejoinsPlaced;
        client.Close();
        app.RunFrame();
        client.Connect();
        if (!RunUntil(app, [&] { return OnLineGameManager::Instance == board && board->rejoinsPlaced > placed; }, 10, false)) {
            std::fprintf(stderr, "round %d: no rejoin\n", round);
            return 1;
        }
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - connectedAt).count());
    }
    watch = {};
    UninstallApp();
    if (millis.empty()) return 1;
    std::printf("{\"count\": %zu, \"frame_ms\": %d, \"median_ms\": %.3f, \"p99_ms\": %.3f, \"min_ms\": %.3f, \"max_ms\": %.3f}\n", millis.size(), frameMillis,
                Percentile(millis, 0.5), Percentile(millis, 0.99), *std::min_element(millis.begin(), millis.end()),
                *std::max_element(millis.begin(), millis.end()));
    return 0;
}
