// Cost of the media work on the frame thread: playing the how-to clip (demux, decode, conversion
// to RGBA and the sound to 16-bit samples) and one 20 ms voice frame through Opus.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/Elements.h"
#include "engine/headless/RecordingAudio.h"
#include "engine/media/FfmpegVideoPlayer.h"
#include "engine/media/OpusVoiceCodec.h"

namespace {

using namespace tolvani::engine;

std::string Clip() {
    const char* source = std::getenv("TOLVANI_SOURCE_DIR");
    return (std::filesystem::path(source ? source : ".") / "assets/video/howto.mp4").string();
}

// The whole 8 s clip at 60 frames a second; the time divided by game_frames is one game frame's cost.
void BM_PlayClip(benchmark::State& state) {
    long frames = 0;
    for (auto _ : state) {
        RecordingAudio audio;
        FfmpegVideoPlayer player(&audio);
        Image screen("VideoImage");
        player.SetTarget(&screen);
        if (!player.Open(Clip())) {
            state.SkipWithError(player.Error().c_str());
            return;
        }
        player.Play();
        for (double now = 0; player.IsPlaying() && now < 9; now += 1.0 / 60, ++frames) player.Update(now);
    }
    state.counters["game_frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlayClip)->Unit(benchmark::kMillisecond);

std::vector<std::int16_t> VoiceFrame(int rate) {
    std::vector<std::int16_t> frame(static_cast<std::size_t>(rate / 50));
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 220 * i / rate));
    return frame;
}

void BM_OpusEncode(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    OpusVoiceEncoder encoder(rate);
    const auto frame = VoiceFrame(rate);
    for (auto _ : state) benchmark::DoNotOptimize(encoder.Encode(frame.data(), frame.size()));
}
BENCHMARK(BM_OpusEncode)->Arg(16000)->Arg(48000)->Unit(benchmark::kMicrosecond);

void BM_OpusDecode(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    OpusVoiceEncoder encoder(rate);
    OpusVoiceDecoder decoder(rate);
    const auto frame = VoiceFrame(rate);
    const auto packet = encoder.Encode(frame.data(), frame.size());
    for (auto _ : state) benchmark::DoNotOptimize(decoder.Decode(packet));
}
BENCHMARK(BM_OpusDecode)->Arg(16000)->Arg(48000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
