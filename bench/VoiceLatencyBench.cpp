// Mouth-to-ear latency and bytes per second of voice chat through the voice relay on loopback.
// Two relay voice engines in one process join one channel; the speaker's recording microphone
// is fed a tone and advances with the wall clock, both engines are polled at the game's frame
// pace. For every 20 ms frame: the time from its last sample being captured (the moment the
// engine takes and sends it) to its decoded samples being written into the listener's playback
// stream, and how much sound was already queued there. Mouth to ear adds the 20 ms a frame's
// first sample waits for its last, and the queue.
//   VoiceLatencyBench URL CHANNEL SPEAKER_UID SPEAKER_TOKEN LISTENER_UID LISTENER_TOKEN [SECONDS] [FRAME_MS]

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "bench/FramePaceTiming.h"
#include "engine/Platform.h"
#include "engine/headless/RecordingAudio.h"
#include "engine/headless/RecordingMicrophone.h"
#include "services/RelayVoiceEngine.h"

using namespace tolvani;

namespace {

using bench::Percentile;
using bench::Seconds;

struct Side {
    Side(const std::string& url) : engine("7a41c9e05b2d8f36a0e4c71b9d52f8e3", url, &microphone, audio, platform) {
        platform.RequestPermission(engine::Microphone::kPermission);
        VoiceEngineCallbacks callbacks;
        callbacks.onJoinChannelSuccess = [this](const std::string&, std::uint32_t, int) { joined = true; };
        callbacks.onError = [](int code, const std::string& message) { std::fprintf(stderr, "error %d %s\n", code, message.c_str()); };
        engine.SetCallbacks(std::move(callbacks));
    }
    engine::RecordingMicrophone microphone;
    engine::RecordingAudio audio;
    engine::Platform platform;
    RelayVoiceEngine engine;
    bool joined = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s URL CHANNEL SPEAKER_UID SPEAKER_TOKEN LISTENER_UID LISTENER_TOKEN [SECONDS] [FRAME_MS]\n", argv[0]);
        return 2;
    }
    const std::string url = argv[1], channel = argv[2];
    const auto speakerUid = static_cast<std::uint32_t>(std::stoul(argv[3]));
    const auto listenerUid = static_cast<std::uint32_t>(std::stoul(argv[5]));
    const double seconds = argc > 7 ? std::stod(argv[7]) : 20;
    const double frameSeconds = (argc > 8 ? std::stod(argv[8]) : 1000.0 / 60) / 1000;

    Side speaker(url), listener(url);
    std::map<std::uint16_t, double> sentAt;
    std::vector<double> path, queue;
    speaker.engine.onFrameSent = [&](std::uint16_t sequence) { sentAt[sequence] = Seconds(); };
    listener.engine.onFramePlayed = [&](std::uint32_t, std::uint16_t sequence, std::size_t queued) {
        auto it = sentAt.find(sequence);
        if (it == sentAt.end()) return;
        path.push_back((Seconds() - it->second) * 1000);
        queue.push_back(queued * 1000.0 / RelayVoiceEngine::kSampleRate);
        sentAt.erase(it);
    };
    speaker.engine.JoinChannel(argv[4], channel, "Tolvani Voice Chat", speakerUid);
    listener.engine.JoinChannel(argv[6], channel, "Tolvani Voice Chat", listenerUid);

    auto pump = [&](double until, bool talking) {
        double last = Seconds();
        while (Seconds() < until) {
            const double now = Seconds();
            for (Side* side : {&speaker, &listener}) {
                if (talking || side == &listener) side->microphone.Advance(now - last);
                side->engine.Poll(now);
                side->audio.Advance(now - last);
            }
            last = now;
            const double next = now + frameSeconds;
            while (Seconds() < next) {
                pollfd none{-1, 0, 0};
                poll(&none, 0, std::max(0, static_cast<int>((next - Seconds()) * 1000)));
            }
        }
    };
    pump(Seconds() + 1.5, false);
    if (!speaker.joined || !listener.joined) {
        std::fprintf(stderr, "the engines did not join\n");
        return 1;
    }
    std::vector<std::int16_t> tone(static_cast<std::size_t>((seconds + 1) * RelayVoiceEngine::kSampleRate));
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>(10000 * std::sin(2 * std::numbers::pi * 440 * i / RelayVoiceEngine::kSampleRate) +
                                            3000 * std::sin(2 * std::numbers::pi * 1250 * i / RelayVoiceEngine::kSampleRate));
    speaker.microphone.Feed(tone, RelayVoiceEngine::kSampleRate);
    const std::uint64_t txBefore = speaker.engine.Stats().txBytes, rxBefore = listener.engine.Stats().rxBytes;
    const double talkStart = Seconds();
    pump(talkStart + seconds, true);
    const double talked = Seconds() - talkStart;
    const double txPerSecond = (speaker.engine.Stats().txBytes - txBefore) / talked;
    const double rxPerSecond = (listener.engine.Stats().rxBytes - rxBefore) / talked;
    // Each client message is masked (2 + 4 header bytes under 126 bytes of payload); relay
    // messages are not (2 bytes). Frames per second from the count the listener played.
    const double framesPerSecond = path.size() / talked;
    std::printf("frames played: %zu of %.0f s (%.1f per second), lost or late: %zu\n", path.size(), talked, framesPerSecond, sentAt.size());
    std::printf("capture to playback stream: median %.2f ms, p99 %.2f ms, max %.2f ms\n", Percentile(path, 0.5),
                Percentile(path, 0.99), Percentile(path, 1.0));
    std::printf("playback queue at write: median %.2f ms, p99 %.2f ms\n", Percentile(queue, 0.5), Percentile(queue, 0.99));
    std::vector<double> ear;
    for (std::size_t i = 0; i < path.size(); ++i) ear.push_back(20 + path[i] + queue[i]);
    std::printf("mouth to ear (20 ms frame + path + queue): median %.2f ms, p99 %.2f ms\n", Percentile(ear, 0.5), Percentile(ear, 0.99));
    std::printf("speaker sends %.0f B/s of messages (%.0f B/s with WebSocket headers), listener receives %.0f B/s (%.0f B/s)\n",
                txPerSecond, txPerSecond + 6 * framesPerSecond, rxPerSecond, rxPerSecond + 2 * framesPerSecond);
    return 0;
}
