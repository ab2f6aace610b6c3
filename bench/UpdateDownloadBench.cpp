// The update download on the real HTTP client while the frame loop runs at 60 frames a second:
// the download's throughput, and how long each frame's own work takes meanwhile (the loop must
// never wait for the transfer). The frame's work is everything a frame does apart from waiting
// for its turn: the HTTP client's delivery, the sequence's status update, the save, the digest.
//   UpdateDownloadBench --url URL --sha256 HEX --data DIR
// bench/update_download.sh starts the stand-in web API and runs it on a 50 MB package.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/headless/HeadlessApp.h"
#include "net/CurlHttpClient.h"
#include "services/AutoDownLoadScript.h"

using namespace tolvani;
using Steady = std::chrono::steady_clock;

namespace {

double Seconds(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

// Takes its own copy, so sorting leaves the caller's frame order alone. The index is rounded down
// and held to the last element: of 100 values, 0.5 picks index 50, and 1.0 would give 100 but
// picks 99, the maximum.
double Percentile(std::vector<double> values, double fraction) {
    // Also keeps size() - 1 below from wrapping round on an empty list.
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

}  // namespace

// Starts the updater in an otherwise empty scene, then runs paced frames until its status text
// says it has ended. The status callback builds the timeline, the loop collects the work times,
// and the report is drawn from both. Exit codes are 2 for missing arguments, 0 for "Success" and 1
// for any other end.
int main(int argc, char** argv) {
    std::string url, sha256, data;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--url")) url = argv[i + 1];
        if (!std::strcmp(argv[i], "--sha256")) sha256 = argv[i + 1];
        if (!std::strcmp(argv[i], "--data")) data = argv[i + 1];
    }
    if (url.empty() || sha256.empty() || data.empty()) {
        std::fprintf(stderr, "usage: UpdateDownloadBench --url URL --sha256 HEX --data DIR\n");
        return 2;
    }

    engine::HeadlessApp headless;
    engine::App& app = headless.Application();
    net::CurlHttpClient http;
    // Delivery happens inside RunFrame, so its cost is part of the measured frame.
    app.AddPoller([&http] { http.Poll(); });
    app.RegisterScene(1, [](engine::Scene&) {});
    app.Start(1);
    auto* script = app.CurrentScene()->Root().Add("Updater")->AddBehaviour<AutoDownLoadScript>(
        http, AutoDownLoadScript::Settings{url, sha256, data});

    struct Step {
        std::string text;
        // Seconds since begin.
        double at;
    };
    std::vector<Step> steps;
    std::size_t progressUpdates = 0;
    const auto begin = Steady::now();
    // A run of "Start: " texts is kept as one step holding the latest text and time, so progress
    // does not flood the timeline. "Start: 1", "Start: 1", "Start: 2" leave one step and count two
    // updates. Any other text adds a step only when it differs from the last.
    script->onStatus = [&](const std::string& text) {
        const double at = Seconds(Steady::now() - begin);
        if (text.rfind("Start: ", 0) == 0) {
            if (steps.empty() || steps.back().text != text) ++progressUpdates;
            if (!steps.empty() && steps.back().text.rfind("Start: ", 0) == 0) {
                steps.back() = {text, at};
                return;
            }
        }
        if (steps.empty() || steps.back().text != text) steps.push_back({text, at});
    };

    headless.RunFrame();
    script->Action_Open_Web();
    const auto frameStep = std::chrono::microseconds(16667);
    auto nextFrame = Steady::now();
    auto lastFrame = Steady::now();
    std::vector<double> downloadFrames, allFrames;
    double longest = 0;
    std::string longestDuring;
    bool downloading = true;
    while (steps.empty() || (steps.back().text != "Success" && steps.back().text.rfind("Error: ", 0) != 0)) {
        std::this_thread::sleep_until(nextFrame);
        // The schedule moves by fixed steps, so after a late frame the next ones run without
        // sleeping until it has caught up.
        nextFrame += frameStep;
        const auto now = Steady::now();
        // The app's clock is moved by the real time since the last frame, so it keeps pace with
        // the transfer.
        headless.Time().Advance(Seconds(now - lastFrame));
        lastFrame = now;
        headless.RunFrame();
        const double work = Seconds(Steady::now() - now);
        allFrames.push_back(work);
        // The flag is cleared only after this, so the frame that ends the progress texts still
        // counts as a download frame.
        if (downloading) downloadFrames.push_back(work);
        if (work > longest) longest = work, longestDuring = steps.empty() ? "" : steps.back().text;
        if (!steps.empty() && steps.back().text.rfind("Start: ", 0) != 0) downloading = false;
        // Gives up after two minutes; the last status is then not "Success" and the exit code is
        // 1.
        if (Seconds(now - begin) > 120) break;
    }

    // Times count from begin, so the download is taken to start at zero and to end at its "Done
    // downloading" status. Without that status the length is zero and the rate prints as 0.0.
    double started = 0, done = 0;
    std::size_t bytes = 0;
    for (const Step& step : steps) {
        std::printf("%8.3f s  %s\n", step.at, step.text.c_str());
        if (step.text.rfind("Done downloading. Size: ", 0) == 0) {
            done = step.at;
            // The number is read up to the first character that is not a digit.
            bytes = std::stoull(step.text.substr(std::strlen("Done downloading. Size: ")));
        }
    }
    const double seconds = done - started;
    std::printf("download: %zu bytes in %.3f s = %.1f MB/s, %zu progress updates shown\n", bytes, seconds,
                seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0, progressUpdates);
    std::printf("frame work while downloading (%zu frames): median %.3f ms, p99 %.3f ms, max %.3f ms\n",
                downloadFrames.size(), 1e3 * Percentile(downloadFrames, 0.5), 1e3 * Percentile(downloadFrames, 0.99),
                1e3 * Percentile(downloadFrames, 1.0));
    std::printf("longest frame of the whole sequence: %.3f ms (after status \"%s\")\n", 1e3 * longest, longestDuring.c_str());
    return steps.empty() || steps.back().text != "Success" ? 1 : 0;
}
