// Acknowledgement round trips of the Socket.IO client against a local socket.io server.
//
//   AckRoundTripBench --url ws://127.0.0.1:PORT/socket.io/?EIO=4&transport=websocket [--count N] [--cpu-count M]
//                     [--warmup W]
//
// Sends W acknowledged emits to warm up (5,000 unless told), then N one after another, and prints
// one JSON line with each round trip in microseconds, then M more and the process CPU time they took.
// Instead of a frame loop, the bench blocks on the connection's loop (NetworkLoop::Wait) and
// polls the client as soon as the network has news, on the same one thread as the app's frame
// loop would: the figures are the protocol's own cost, not a frame's wait.
// bench/ack_roundtrip.sh runs it against the official JavaScript client, alternating.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "net/NetworkLoop.h"
#include "net/WebSocketTransport.h"

using namespace tolvani;

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool AwaitAck(net::NetworkLoop& loop, net::SocketIoCore& client, const bool& answered) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!answered) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        loop.Wait(std::chrono::milliseconds(100));
        client.Poll();
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string url;
    int count = 1000;
    int cpuCount = 10000;
    int warmup = 5000;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        if (flag == "--url") url = argv[i + 1];
        else if (flag == "--count") count = std::stoi(argv[i + 1]);
        else if (flag == "--cpu-count") cpuCount = std::stoi(argv[i + 1]);
        else if (flag == "--warmup") warmup = std::stoi(argv[i + 1]);
    }
    if (url.empty()) {
        std::fprintf(stderr, "usage: %s --url URL [--count N] [--cpu-count M]\n", argv[0]);
        return 2;
    }
    engine::SteadyClock clock;
    net::SocketIoOptions options;
    options.url = url;
    net::NetworkLoop loop;
    auto client = net::CreateSocketIoClient(options, clock, loop);
    client->Connect();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!client->IsConnected() && std::chrono::steady_clock::now() < deadline) {
        loop.Wait(std::chrono::milliseconds(100));
        client->Poll();
    }
    if (!client->IsConnected()) {
        std::fprintf(stderr, "could not connect to %s\n", url.c_str());
        return 1;
    }
    nlohmann::json payload = {{"room", "908172"}, {"dice_value", "6"}, {"pending_dices", "[6,1]"}};
    auto emitOnce = [&]() {
        bool answered = false;
        client->Emit("bench", payload, [&](const nlohmann::json&) { answered = true; });
        return AwaitAck(loop, *client, answered);
    };
    for (int i = 0; i < warmup; ++i) {
        if (!emitOnce()) return 1;
    }

    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto start = std::chrono::steady_clock::now();
        if (!emitOnce()) return 1;
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    double cpuStart = CpuSeconds();
    auto wallStart = std::chrono::steady_clock::now();
    for (int i = 0; i < cpuCount; ++i) {
        if (!emitOnce()) return 1;
    }
    double cpu = CpuSeconds() - cpuStart;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    std::string line = "{\"client\":\"ours\",\"latencies_us\":[";
    for (std::size_t i = 0; i < micros.size(); ++i) line += (i ? "," : "") + std::to_string(micros[i]);
    line += "],\"cpu_count\":" + std::to_string(cpuCount) + ",\"cpu_s\":" + std::to_string(cpu) +
            ",\"wall_s\":" + std::to_string(wall) + "}";
    std::puts(line.c_str());
    client->Close();
    loop.Poll();
    return 0;
}
