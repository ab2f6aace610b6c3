// Frame time while a history list scrolls: the title scene with the account panels, the
// transactions list filled with N records and moved a little every frame (a finger's fling),
// each frame updated and then drawn by the game's own SDL renderer into an off-screen surface.
//
//   RecordsScrollBench [--rows 1000] [--frames 600] [--width 540 --height 960]
//
// Prints one line of JSON: frame time p50, p99 and max in milliseconds, and the row views made.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/headless/HeadlessApp.h"
#include "engine/sdl/SdlRenderer.h"
#include "net/FakeSocketIoClient.h"
#include "net/MatchConnection.h"
#include "services/GameDefaults.h"
#include "services/SecurePrefs.h"
#include "tolvani/BuildSettings.h"
#include "ui/UiKit.h"
#include "wallet/RecordsPanels.h"

using namespace tolvani;

namespace {
// This thread's CPU time: what the frame itself cost, without the time other programs on a
// shared machine took the core away.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}
}  // namespace

int main(int argc, char** argv) {
    int rows = 1000, frames = 600, width = 540, height = 960;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const int value = std::stoi(argv[i + 1]);
        if (flag == "--rows") rows = value;
        else if (flag == "--frames") frames = value;
        else if (flag == "--width") width = value;
        else if (flag == "--height") height = value;
    }
    engine::HeadlessApp headless;
    SecurePrefs::Attach(&headless.Store(), [] { return std::string("bench-device"); });
    engine::App& app = headless.Application();
    // The title screen needs a match connection; a scripted one that keeps pinging never drops.
    auto socket = std::make_unique<net::FakeSocketIoClient>(headless.Time());
    net::FakeSocketIoClient* fake = socket.get();
    auto& connection = app.Keep(std::make_shared<net::MatchConnection>(std::move(socket)));
    fake->KeepPinging(true);
    app.AddPoller([&connection] { connection.Poll(); });
    connection.EnsureConnected();
    connection.Poll();
    InstallUiKit(app);
    for (int scene : {0, 2, 3}) app.RegisterScene(scene, [](engine::Scene&) {});
    app.RegisterScene(1, BuildTitleSceneWithWallet);
    app.Start(1);
    headless.Advance(0.5);

    engine::Element* area = headless.Locate("AccountRecords");
    AccountRecords* records = area ? area->GetBehaviour<AccountRecords>() : nullptr;
    if (!records) {
        std::fprintf(stderr, "the account panels are not in the title scene\n");
        return 1;
    }
    for (int i = 0; i < rows; ++i)
        records->TransactionRecord.push_back({{"status", i % 7 ? "S" : "P"}, {"txn_amount", std::to_string(i % 2 ? -(i % 500) : i % 500)},
                                              {"txn_type", "G"}, {"created_at", std::to_string(1766620800000LL + i * 60000LL)}});
    records->MyTransactionUI->SetActive(true);
    records->TransList()->SetCount(records->TransactionRecord.size());

    if (SDL_Init(0) != 0 || TTF_Init() != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    IMG_Init(IMG_INIT_PNG);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    std::vector<double> frameMs, updateMs, cpuMs;
    {
        engine::SdlRenderer drawing(renderer, std::string(build::kSourceDir) + "/assets/sprites");
        // Warm the text and sprite caches as the first second on a phone would.
        for (int i = 0; i < 30; ++i) {
            headless.Advance(engine::HeadlessApp::kFrameStep);
            drawing.Draw(app, true);
        }
        engine::ScrollList* list = records->TransParent;
        float direction = 1;
        using Steady = std::chrono::steady_clock;
        for (int frame = 0; frame < frames; ++frame) {
            const auto begin = Steady::now();
            const double cpuBegin = ThreadCpuMs();
            // About a row and a half a frame, back and forth over the whole list.
            if ((direction > 0 && list->Offset() >= list->MaximumOffset()) || (direction < 0 && list->Offset() <= 0))
                direction = -direction;
            list->ScrollBy(direction * 173);
            headless.Advance(engine::HeadlessApp::kFrameStep);
            const auto updated = Steady::now();
            drawing.Draw(app, true);
            SDL_RenderPresent(renderer);
            updateMs.push_back(std::chrono::duration<double, std::milli>(updated - begin).count());
            cpuMs.push_back(ThreadCpuMs() - cpuBegin);
            frameMs.push_back(std::chrono::duration<double, std::milli>(Steady::now() - begin).count());
        }
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    std::sort(frameMs.begin(), frameMs.end());
    std::sort(updateMs.begin(), updateMs.end());
    std::sort(cpuMs.begin(), cpuMs.end());
    auto at = [](const std::vector<double>& v, double q) { return v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))]; };
    // The update is the scene's own work (the list follows its position, rows are filled); the
    // rest of a frame is drawing, which grows with the pixels covered, not with the records.
    std::printf("{\"rows\":%d,\"frames\":%d,\"size\":\"%dx%d\",\"frame_ms_p50\":%.2f,\"frame_ms_p99\":%.2f,"
                "\"frame_ms_max\":%.2f,\"cpu_ms_p50\":%.2f,\"cpu_ms_p99\":%.2f,\"update_ms_p50\":%.3f,\"update_ms_p99\":%.3f,\"row_views\":%zu,\"budget_ms\":16.67}\n",
                rows, frames, width, height, at(frameMs, 0.5), at(frameMs, 0.99), frameMs.back(), at(cpuMs, 0.5), at(cpuMs, 0.99), at(updateMs, 0.5),
                at(updateMs, 0.99), records->TransacationElements.size());
    SecurePrefs::Attach(nullptr, {});
    return 0;
}
