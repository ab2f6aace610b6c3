// Voice through Opus and back must still be the same voice.

#include "engine/media/OpusVoiceCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace tolvani::engine {
namespace {

// Sends made-up tones through OpusVoiceEncoder and OpusVoiceDecoder and compares shape and
// loudness, not single samples, because Opus is lossy and delays the sound. BestCorrelation judges
// the shape at the best-fitting delay, and Rms the level. The second test covers refused rates,
// frame sizes and packets, and the frame the decoder makes up for a lost one.
std::vector<std::int16_t> Tone(int rate, double seconds, double frequency) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(rate * seconds));
    // The two sines add up to at most 8000 + 3000 = 11000, inside the 16-bit range, so the cast
    // cannot overflow.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * frequency * i / rate) +
                                               3000 * std::sin(2 * M_PI * frequency * 2.5 * i / rate));
    return samples;
}

// The range from `from` to `from + count` must lie inside the samples, and count must not be zero,
// as the sum is divided by it.
double Rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count; ++i) sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / count);
}

// The best normalised correlation of the decoded sound against the original over the codec's
// own delay (a few milliseconds).
double BestCorrelation(const std::vector<std::int16_t>& original, const std::vector<std::int16_t>& decoded, int rate) {
    const std::size_t skip = static_cast<std::size_t>(rate / 10);  // leave out the codec's start-up
    // The margin is left out at both ends: 16000 samples less 2 * 1600 leave 12800. The one at the
    // end also keeps `i + lag` inside the decoded sound, as the lag stays below 320 at that rate.
    const std::size_t length = original.size() - 2 * skip;
    double best = -1;
    // Tries each delay below 20 ms, up to 319 samples at 16 kHz and 959 at 48 kHz.
    for (std::size_t lag = 0; lag < static_cast<std::size_t>(rate / 50); ++lag) {
        double dot = 0, a = 0, b = 0;
        for (std::size_t i = skip; i < skip + length; ++i) {
            dot += static_cast<double>(original[i]) * decoded[i + lag];
            a += static_cast<double>(original[i]) * original[i];
            b += static_cast<double>(decoded[i + lag]) * decoded[i + lag];
        }
        // Dividing by both energies takes loudness out: 1 means the same shape at any volume. That
        // is why the level is tested separately.
        best = std::max(best, dot / std::sqrt(a * b));
    }
    return best;
}

TEST(OpusVoiceCodecTest, AToneKeepsItsShapeAndLevelThroughEncodeAndDecode) {
    for (int rate : {16000, 48000}) {
        SCOPED_TRACE(rate);
        OpusVoiceEncoder encoder(rate);
        OpusVoiceDecoder decoder(rate);
        ASSERT_TRUE(encoder.Ready()) << encoder.Error();
        ASSERT_TRUE(decoder.Ready()) << decoder.Error();
        const auto tone = Tone(rate, 1.0, 440);
        std::vector<std::int16_t> decoded;
        std::size_t bytes = 0;
        const std::size_t frame = static_cast<std::size_t>(encoder.FrameSamples());
        // Only whole frames are sent. At 16 kHz, 16000 / 320 gives 50 with nothing left over, so
        // the decoded sound can match the tone's length exactly.
        for (std::size_t at = 0; at + frame <= tone.size(); at += frame) {
            const auto packet = encoder.Encode(tone.data() + at, frame);
            ASSERT_FALSE(packet.empty()) << encoder.Error();
            bytes += packet.size();
            const auto pcm = decoder.Decode(packet);
            ASSERT_EQ(pcm.size(), frame);
            decoded.insert(decoded.end(), pcm.begin(), pcm.end());
        }
        ASSERT_EQ(decoded.size(), tone.size());
        EXPECT_GT(BestCorrelation(tone, decoded, rate), 0.9);
        // Compares the middle half of both sounds, away from the codec's start-up.
        const double level = Rms(decoded, tone.size() / 4, tone.size() / 2) / Rms(tone, tone.size() / 4, tone.size() / 2);
        EXPECT_NEAR(level, 1.0, 0.25);
        // A second of voice at the speech bitrate is a few kilobytes, not the raw 32 or 96 kB.
        EXPECT_LT(bytes, 4500u);
    }
}

TEST(OpusVoiceCodecTest, WrongRatesFramesAndPacketsAreRefusedAndALostPacketIsConcealed) {
    EXPECT_FALSE(OpusVoiceEncoder(44100).Ready());
    // 8000 is a rate Opus itself supports, so this refusal is the decoder's own rule, unlike
    // 44100, which Opus does not take.
    EXPECT_FALSE(OpusVoiceDecoder(8000).Ready());
    OpusVoiceEncoder encoder(16000);
    // A tenth of a second is 1600 samples, enough for both the 100 and the 320 read below.
    const auto tone = Tone(16000, 0.1, 300);
    EXPECT_TRUE(encoder.Encode(tone.data(), 100).empty()) << "a frame is 320 samples";
    EXPECT_FALSE(encoder.Error().empty());

    OpusVoiceDecoder decoder(16000);
    // A good packet goes first, so the empty one after it is a loss in the middle of a stream. It
    // also shows that the encoder still works after refusing a frame.
    decoder.Decode(encoder.Encode(tone.data(), 320));
    EXPECT_EQ(decoder.Decode({}).size(), 320u) << "a lost packet becomes one concealed frame";
    // Corrupt data gives no samples at all, while an empty packet gives a whole frame.
    EXPECT_TRUE(decoder.Decode(std::vector<std::uint8_t>(2000, 0x5a)).empty());
    // A packet claiming a code-3 frame count that cannot fit is corrupt, not a crash.
    EXPECT_TRUE(decoder.Decode({0xfb, 0xff}).empty());
    EXPECT_FALSE(decoder.Error().empty());
}

}  // namespace
}  // namespace tolvani::engine
