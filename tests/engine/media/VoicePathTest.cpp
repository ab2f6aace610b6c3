// The whole voice path on the recording backends, as the voice chat will use it: a recorded voice
// fed into the microphone, captured on the virtual clock, encoded and decoded in 20 ms packets,
// and played into a sample stream whose output is recorded.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/Microphone.h"
#include "engine/WavFile.h"
#include "engine/headless/HeadlessApp.h"
#include "engine/media/OpusVoiceCodec.h"

namespace tolvani::engine {
namespace {

TEST(VoicePathTest, AFedVoiceComesOutOfThePlaybackStreamAsTheSameSound) {
    constexpr int kRate = 16000;
    PcmAudio voice{kRate, 1, {}};
    for (int i = 0; i < kRate; ++i)  // one second of a vowel-like sound: 220 Hz and two overtones
        voice.samples.push_back(static_cast<std::int16_t>(6000 * std::sin(2 * M_PI * 220 * i / kRate) +
                                                          3000 * std::sin(2 * M_PI * 660 * i / kRate) +
                                                          1500 * std::sin(2 * M_PI * 1100 * i / kRate)));
    const std::string file = (std::filesystem::temp_directory_path() / "tolvani-voice-path.wav").string();
    ASSERT_TRUE(WriteWav(file, voice));

    HeadlessApp app;
    app.Device().SetPermissionAnswer(Microphone::kPermission, Platform::PermissionAnswer::Grant);
    ASSERT_EQ(app.Mic().FeedFromFile(file), "");
    std::remove(file.c_str());
    ASSERT_EQ(app.Mic().Start(app.Device(), kRate), Microphone::StartResult::Started);
    auto speaker = app.Audio().OpenStream("voice", kRate, 1);
    ASSERT_NE(speaker, nullptr);
    OpusVoiceEncoder encoder(kRate);
    OpusVoiceDecoder decoder(kRate);
    const std::size_t frame = static_cast<std::size_t>(encoder.FrameSamples());

    std::vector<std::int16_t> captured;
    for (int step = 0; step < 60; ++step) {  // one second, a frame at a time, as a voice loop runs
        app.Advance(1.0 / 60);
        const auto fresh = app.Mic().TakeSamples();
        captured.insert(captured.end(), fresh.begin(), fresh.end());
        while (captured.size() >= frame) {
            const auto packet = encoder.Encode(captured.data(), frame);
            ASSERT_FALSE(packet.empty()) << encoder.Error();
            const auto heard = decoder.Decode(packet);
            speaker->Write(heard.data(), heard.size());
            captured.erase(captured.begin(), captured.begin() + static_cast<long>(frame));
        }
    }
    const RecordedStream* played = app.Audio().Stream("voice");
    ASSERT_NE(played, nullptr);
    ASSERT_GE(played->written.size(), static_cast<std::size_t>(kRate * 9 / 10));

    // The codec delays the sound by a few milliseconds; the best match over that delay must be close.
    double best = 0;
    const std::size_t from = kRate / 10, length = kRate / 2;
    for (std::size_t lag = 0; lag < kRate / 50; ++lag) {
        double dot = 0, a = 0, b = 0;
        for (std::size_t i = from; i < from + length; ++i) {
            dot += static_cast<double>(voice.samples[i]) * played->written[i + lag];
            a += static_cast<double>(voice.samples[i]) * voice.samples[i];
            b += static_cast<double>(played->written[i + lag]) * played->written[i + lag];
        }
        best = std::max(best, dot / std::sqrt(a * b));
    }
    EXPECT_GT(best, 0.9);
}

}  // namespace
}  // namespace tolvani::engine
