// A frame loop at 60 frames a second against a flooding match server (tests/net/fixture/
// hostile-server.js), on the real clock: how long each frame's network work takes (the loop's
// reads and writes and the client's handling, both on the frame thread), the frame rate kept,
// the process's peak resident memory, and how often the client dropped the connection.
//
//   FloodFrameBench --url ws://127.0.0.1:PORT/socket.io/?EIO=4&transport=websocket [--seconds S]
//
// bench/flood_frames.sh starts the server in each of its modes and runs this against it.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engine/Clock.h"
#include "net/NetworkLoop.h"
#include "net/WebSocketTransport.h"

using namespace tolvani;

int main(int argc, char** argv) {
    std::string url;
    double seconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        if (flag == "--url") url = argv[i + 1];
        else if (flag == "--seconds") seconds = std::stod(argv[i + 1]);
    }
    if (url.empty()) {
        std::fprintf(stderr, "usage: %s --url URL [--seconds S]\n", argv[0]);
        return 2;
    }
    engine::SteadyClock clock;
    net::SocketIoOptions options;
    options.url = url;
    net::NetworkLoop loop;
    auto client = net::CreateSocketIoClient(options, clock, loop);
    int events = 0, drops = 0;
    net::Subscription onFlood = client->On("flood", [&](const nlohmann::json&) { ++events; });
    net::Subscription onDrop = client->On("disconnect", [&](const nlohmann::json&) { ++drops; });
    client->Connect();

    using Steady = std::chrono::steady_clock;
    const auto frame = std::chrono::microseconds(16667);
    std::vector<double> pollMs, intervalMs;
    auto start = Steady::now();
    auto next = start;
    auto last = start;
    while (Steady::now() - start < std::chrono::duration<double>(seconds)) {
        std::this_thread::sleep_until(next);
        auto begin = Steady::now();
        intervalMs.push_back(std::chrono::duration<double, std::milli>(begin - last).count());
        last = begin;
        loop.Poll();
        client->Poll();
        pollMs.push_back(std::chrono::duration<double, std::milli>(Steady::now() - begin).count());
        next += frame;
        if (next < Steady::now()) next = Steady::now();  // a late frame does not make the next ones rush
    }
    double elapsed = std::chrono::duration<double>(Steady::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto at = [](std::vector<double> values, double q) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[std::min(values.size() - 1, static_cast<std::size_t>(q * values.size()))];
    };
    std::printf("{\"frames_per_second\":%.1f,\"poll_ms_p50\":%.2f,\"poll_ms_p99\":%.2f,\"poll_ms_max\":%.2f,"
                "\"frame_interval_ms_p99\":%.2f,\"peak_rss_mb\":%.1f,\"events\":%d,\"flood_drops\":%d,"
                "\"backlog_peak_bytes\":%zu}\n",
                static_cast<double>(pollMs.size()) / elapsed, at(pollMs, 0.5), at(pollMs, 0.99), at(pollMs, 1.0),
                at(intervalMs, 0.99), static_cast<double>(usage.ru_maxrss) / 1024.0, events, drops,
                client->Backlog().PeakBytes());
    return 0;
}
