// What a flooding voice relay costs the frame thread: one relay voice engine joins the hostile
// relay of the tests (tests/app/hostile_voice_relay.js: 402 members, audio from the first 8 far
// faster than speech) and is polled at the game's frame pace for SECONDS; the wall time of each
// Poll is recorded. With --packet it prints the Opus packet (hex) for the relay to send, and exits.
//   VoiceFloodBench --packet
//   VoiceFloodBench URL [SECONDS]

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "bench/FramePaceTiming.h"
#include "engine/Platform.h"
#include "engine/headless/RecordingAudio.h"
#include "engine/media/OpusVoiceCodec.h"
#include "services/RelayVoiceEngine.h"

using namespace tolvani;

namespace {

using bench::Percentile;
using bench::Seconds;

int PrintPacket() {
    constexpr int kRate = RelayVoiceEngine::kSampleRate;
    engine::OpusVoiceEncoder encoder(kRate);
    std::vector<std::int16_t> tone(kRate / 50);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<std::int16_t>(12000 * std::sin(2 * std::numbers::pi * 440 * i / kRate));
    for (std::uint8_t byte : encoder.Encode(tone.data(), tone.size())) std::printf("%02x", byte);
    std::printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--packet") return PrintPacket();
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s --packet | URL [SECONDS]\n", argv[0]);
        return 2;
    }
    const double seconds = argc > 2 ? std::stod(argv[2]) : 10;
    engine::RecordingAudio audio;
    engine::Platform platform;
    RelayVoiceEngine engine("7a41c9e05b2d8f36a0e4c71b9d52f8e3", argv[1], nullptr, audio, platform);
    bool joined = false;
    VoiceEngineCallbacks callbacks;
    callbacks.onJoinChannelSuccess = [&](const std::string&, std::uint32_t, int) { joined = true; };
    engine.SetCallbacks(std::move(callbacks));
    if (engine.JoinChannel("any", "1", "Tolvani Voice Chat", 500) != 0) return 1;

    constexpr double kFrame = 1.0 / 60;
    std::vector<double> polls;
    double next = Seconds(), end = -1;
    while (end < 0 || Seconds() < end) {
        const double before = Seconds();
        engine.Poll(before);
        const double after = Seconds();
        if (joined) {
            if (end < 0) end = after + seconds;
            polls.push_back((after - before) * 1000);
        }
        if (!joined && after > 10) {
            std::fprintf(stderr, "the relay did not answer the join\n");
            return 1;
        }
        next += kFrame;
        const double wait = next - Seconds();
        pollfd none{-1, 0, 0};
        if (wait > 0) poll(&none, 0, static_cast<int>(wait * 1000));
    }
    std::printf("polls %zu in %.1f s: median %.3f ms, p99 %.3f ms, p99.9 %.3f ms, max %.3f ms\n", polls.size(), seconds,
                Percentile(polls, 0.5), Percentile(polls, 0.99), Percentile(polls, 0.999), Percentile(polls, 1.0));
    std::printf("frames decoded %llu (%.0f a second), dropped %llu, speaker streams %zu\n",
                static_cast<unsigned long long>(engine.DecodedFrames()), engine.DecodedFrames() / seconds,
                static_cast<unsigned long long>(engine.DroppedFrames()), audio.StreamNames().size());
    return 0;
}
