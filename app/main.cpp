// The game's entry point: read the command line, build the app on a window or headless, run it.

#include <SDL.h>

#include <time.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/AppOptions.h"
#include "app/AppSetup.h"
#include "app/MoveProbe.h"
#include "app/SignInProbe.h"
#include "net/CurlHttpClient.h"
#include "engine/DeviceIdentity.h"
#include "engine/Log.h"
#include "engine/NetworkAddress.h"
#include "engine/SqliteKeyValueStore.h"
#include "engine/gtk/DesktopServicesLoader.h"
#include "engine/headless/Automation.h"
#include "engine/headless/HeadlessApp.h"
#include "engine/media/VideoModule.h"
#include "engine/sdl/SdlAudio.h"
#include "engine/sdl/SdlMicrophone.h"
#include "engine/sdl/SdlPlatform.h"
#include "engine/sdl/SdlWindowApp.h"
#include "offline/Simulator.h"
#include "online/MatchLog.h"
#include "online/MatchLogCheck.h"
#include "online/OnLineGameManager.h"
#include "services/GameDefaults.h"

using namespace tolvani;

namespace {

// The monotonic clock does not jump when the wall clock is set, so differences between two
// readings hold. The LL factor keeps the product in 64 bits: 12 s and 345 ns give 12000000345.
long long MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// `pick FILE` in headless runs goes through the desktop picker's own decoding, scaling and PNG
// writing, loaded from the GTK module on first use (no display is needed for it).
std::function<nlohmann::json(const std::string&)> HeadlessPictureConverter(const std::filesystem::path& cacheFolder) {
    // The loaded module and the picture counter live inside the returned function, which is why
    // the lambda is mutable. The module is held by a shared_ptr because std::function needs a
    // target that can be copied. Problems come back as an "error" entry instead of an exception,
    // and after a failed load the next pick tries to load again.
    return [cacheFolder, services = std::shared_ptr<engine::DesktopServices>(), picked = 0](
               const std::string& source) mutable -> nlohmann::json {
        if (!services) {
            std::string error;
            services = engine::DesktopServicesLoader::Load([](const std::string& line) { engine::Log::Warning(line); },
                                                           error);
            if (!services) return {{"error", error}};
        }
        std::error_code ignored;
        std::filesystem::create_directories(cacheFolder, ignored);
        // The counter goes up before the conversion, so a failed picture uses up its number: if
        // the second of three fails, the good ones are picked-1.png and picked-3.png.
        const std::string file = (cacheFolder / ("picked-" + std::to_string(++picked) + ".png")).string();
        const engine::ConvertedPicture picture = services->ConvertPicture(source, file);
        if (!picture.Ok()) return {{"error", picture.error}};
        return {{"file", file}, {"width", picture.width}, {"height", picture.height}};
    };
}

// --report-moves: one line per "move_made" relay read, with the monotonic time of the frame that
// read it (after its handlers ran) and the token's cell before and after that frame, for the relay
// latency benchmark to pair with the server's send times. On standard error, since headless runs
// answer their commands on standard output.
void AddMoveProbe(engine::App& app) {
    app.Persistent().Root().Add<engine::Element>("MoveProbe")->AddBehaviour<MoveProbe>([](int seat, int token, int from, int to) {
        std::fprintf(stderr, "move-relay-ns %lld seat %d token %d from %d to %d\n", MonotonicNanoseconds(), seat, token, from, to);
    });
}

// --replay FILE --headless: the whole log on the virtual clock, then what the board ended with.
int RunReplayHeadless(engine::HeadlessApp& headless, const std::string& file) {
    MatchLogReadResult log = MatchLogReader::ReadFile(file);
    if (!log.error.empty()) {
        std::cerr << "cannot replay " << file << ": " << log.error << "\n";
        return 2;
    }
    const std::size_t total = log.entries.size();
    MatchReplay& replay = InstallReplay(headless.Application(), std::move(log.entries), 1.0);
    headless.Application().Start(3);
    // Each entry waits at most the board's longest request wait; a second step shows the results.
    const double limit = static_cast<double>(total) * (MatchReplay::kStepSeconds + MatchReplay::kRequestWait) + 60;
    double ran = 0;
    for (; ran < limit && !replay.Finished() && replay.Failure().empty(); ran += 0.1) headless.Advance(0.1);
    headless.Advance(2);
    // One JSON line, as the headless runs answer: what was played, the verdict and the board.
    nlohmann::json report = {{"played", replay.Played()}, {"entries", total}, {"finished", replay.Finished()},
                             {"failure", replay.Failure()}};
    if (OnLineGameManager* board = OnLineGameManager::Instance) {
        if (board->diceVerdict) {
            report["verified"] = board->diceVerdict->kind == DiceVerdictKind::Verified;
            report["verdict"] = board->diceVerdict->reason;
        }
        report["results"] = board->WinUI && board->WinUI->Active() ? "win" : board->LossUI && board->LossUI->Active() ? "loss" : "";
        report["board"] = board->Tree();
    }
    std::cout << nlohmann::json{{"replay", report}}.dump() << std::endl;
    return replay.Finished() ? 0 : 1;
}

// The screen a headless run captures: the window's default size.
constexpr int kHeadlessScreenWidth = 540;
constexpr int kHeadlessScreenHeight = 960;

int RunHeadless(const AppOptions& options, const std::string& assets, const std::string& dataDirectory,
                std::unique_ptr<engine::KeyValueStore> store, engine::DeviceInfo device) {
    // Clips play for their real length on the virtual clock, read from the file's header by the
    // video module, loaded only when a clip is first opened.
    engine::VideoModule videoModule(engine::VideoModule::ProgramFolder());
    engine::HeadlessApp headless(std::move(store), std::move(device), dataDirectory, assets);
    headless.Video().SetProbe([&videoModule](const std::string& path, std::string& error) {
        return videoModule.Probe(path, error);
    });
    // The pictures too, so that a screenshot shows a playing clip; the sound stays out.
    headless.Video().SetPictureSource([&videoModule] { return videoModule.CreatePlayer(nullptr); });
    headless.Device().SetScreenCapturer([&headless, sprites = assets + "/sprites"](const std::string& file) {
        return engine::SdlWindowApp::DrawToFile(headless.Application(), sprites, file, kHeadlessScreenWidth,
                                                kHeadlessScreenHeight);
    });
    InstallApp(headless.Application(), options);
    if (options.replay) {
        const int code = RunReplayHeadless(headless, *options.replay);
        UninstallApp();
        return code;
    }
    if (options.reportMoves) AddMoveProbe(headless.Application());
    headless.Application().Start(0);
    engine::Automation automation(headless);
    automation.convertPicture = HeadlessPictureConverter(std::filesystem::path(dataDirectory) / "cache");
    automation.prefs = [] { return GameDefaults::StoredKeysJson(); };
    automation.screenshot = [sprites = assets + "/sprites"](engine::App& app, const std::string& file, int width,
                                                            int height) {
        return engine::SdlWindowApp::DrawToFile(app, sprites, file, width, height);
    };
    int refused = 0;
    if (!options.script.empty()) {
        std::ifstream script(options.script);
        if (!script) {
            std::cerr << "cannot read " << options.script << "\n";
            UninstallApp();
            return 2;
        }
        refused = automation.Run(script, std::cout);
    } else {
        refused = automation.Run(std::cin, std::cout);
    }
    UninstallApp();
    // A script is a test: any refused command fails it. At a prompt, refusals are answers.
    return !options.script.empty() && refused > 0 ? 1 : 0;
}

int RunWindow(const AppOptions& options, const std::string& assets, const std::string& dataDirectory,
              std::unique_ptr<engine::KeyValueStore> store, engine::DeviceInfo device) {
    if (std::string error = engine::SdlWindowApp::InitVideo(); !error.empty()) {
        std::cerr << "cannot start the display: " << error << "\n";
        return 1;
    }
    int exitCode = 0;
    {
        engine::SteadyClock clock;
        engine::SdlAudio audio(assets + "/sounds");
        engine::SdlPlatform platform(std::filesystem::path(dataDirectory) / "cache");
        engine::VideoModule videoModule(engine::VideoModule::ProgramFolder());
        engine::ModuleVideoSystem video(videoModule, &audio);
        engine::SdlMicrophone microphone;
        engine::NetworkAddress network;
        engine::AppServices services;
        services.clock = &clock;
        services.store = store.get();
        services.audio = &audio;
        services.platform = &platform;
        services.video = &video;
        services.microphone = &microphone;
        services.network = &network;
        // Where /proc could not tell the memory (a sandbox, another system), SDL can.
        if (device.memoryMegabytes <= 0) device.memoryMegabytes = SDL_GetSystemRAM();
        services.device = std::move(device);
        services.assetDirectory = assets;
        services.dataDirectory = dataDirectory;
        engine::App app(std::move(services));
        if (options.reportSignedIn)
            app.Keep<net::HttpClient>(std::make_shared<MeasuredHttpClient>(std::make_unique<net::CurlHttpClient>(), clock));
        InstallApp(app, options);
        std::optional<std::string> replayError;
        if (options.replay) {
            MatchLogReadResult log = MatchLogReader::ReadFile(*options.replay);
            if (!log.error.empty()) replayError = log.error;
            else InstallReplay(app, std::move(log.entries), options.replaySpeed);
        }
        if (replayError) {
            std::cerr << "cannot replay " << *options.replay << ": " << *replayError << "\n";
            UninstallApp();
            engine::SdlWindowApp::Shutdown();
            return 2;
        }
        if (options.reportMoves) AddMoveProbe(app);
        if (options.reportSignedIn) {
            app.Persistent().Root().Add<engine::Element>("SignInProbe")->AddBehaviour<SignInProbe>([](const SignInProbe::Report& report) {
                std::printf("signed-in-ns %lld longest-request-frame-ms %.2f request-frames %d over-20ms %d "
                            "longest-http-call-ms %.3f lobby-after-first-frame-ms %.1f signed-in-after-first-frame-ms %.1f\n",
                            MonotonicNanoseconds(), report.longestRequestFrameSeconds * 1000, report.requestFrames,
                            report.requestFramesOver20Milliseconds, report.longestHttpCallSeconds * 1000,
                            report.lobbySeconds * 1000, report.signedInSeconds * 1000);
                std::fflush(stdout);
            });
        }
        app.Start(options.replay ? 3 : 0);

        engine::WindowOptions window;
        window.width = options.width;
        window.height = options.height;
        window.x = options.windowX;
        window.y = options.windowY;
        window.spritesFolder = assets + "/sprites";
        window.screenshotFile = options.screenshotFile;
        window.screenshotAfter = options.screenshotAfter;
        window.runFor = options.runFor;
        if (options.reportFirstFrame)
            window.firstFramePresented = [] { std::printf("first-frame-ns %lld\n", MonotonicNanoseconds()), std::fflush(stdout); };
        exitCode = engine::SdlWindowApp::Run(app, window);
        UninstallApp();
    }
    engine::SdlWindowApp::Shutdown();
    return exitCode;
}

}  // namespace

// Picks one mode and returns its exit code. The order of the tests sets which mode wins: help,
// then the match log check, the simulation, the headless run and last the window. With both
// --headless and --simulate 10, for example, only the simulation runs. A mistake on the command
// line returns 2.
int main(int argc, char** argv) {
    std::string error;
    const auto options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "tolvani: " << error << "\n" << UsageText();
        return 2;
    }
    if (options->showHelp) {
        std::cout << UsageText();
        return 0;
    }
    // Handled before the data folder, device and store are set up, so checking a log does not open
    // the settings store. The simulation below returns early in the same way.
    if (options->verifyMatch) {
        const MatchLogCheck check = CheckMatchLog(*options->verifyMatch);
        std::cout << check.report;
        return check.exitCode;
    }
    // Comes before the simulation branch so that --log takes effect there too.
    if (options->developmentLog) engine::Log::SetEnabled(true);
    if (options->simulate) {
        SimulationOptions simulation;
        simulation.matches = *options->simulate;
        simulation.players = options->players;
        simulation.seed = options->seed;
        simulation.computers = options->computers;
        simulation.presenter = options->simulatePresenter;
        return RunSimulation(simulation, std::cout);
    }
    // Reached only by the headless and window runs; a simulation gets its seed through its own
    // options above. Without --seed the dice are left as they are.
    if (options->seed) SetDiceSeed(*options->seed);

    const std::string dataDirectory = options->dataDirectory.empty() ? DefaultDataDirectory() : options->dataDirectory;
    // An empty identifier becomes nullopt, which tells Describe that none was given.
    engine::DeviceInfo device = engine::DeviceIdentity::Describe(
        dataDirectory, options->deviceId.empty() ? std::nullopt : std::optional<std::string>(options->deviceId));
    auto store = std::make_unique<engine::SqliteKeyValueStore>(dataDirectory);
    const std::string assets = FindAssetDirectory(argv[0]);
    // Ownership of the store and the device description passes to whichever run is chosen, so
    // neither may be used here afterwards.
    if (options->headless) return RunHeadless(*options, assets, dataDirectory, std::move(store), std::move(device));
    return RunWindow(*options, assets, dataDirectory, std::move(store), std::move(device));
}
