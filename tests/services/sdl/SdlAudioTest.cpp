/*
 * Exercises sound channels and streams with real clips on SDL's dummy driver, which needs no sound
 * hardware, and with a driver name that cannot be opened. Each test picks the driver through the
 * environment before it constructs SdlAudio, then asks that object for channels or streams, which
 * the caller owns. A short clip is ready when SetClip returns, while a long one is decoded on
 * another thread, and IsPlaying meanwhile reports what the channel was told to do. With no device,
 * a missing clip or the audio object already gone, calls are still accepted and the channel simply
 * does not play.
 */
#include "engine/sdl/SdlAudio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tolvani::engine {
namespace {

std::filesystem::path SoundsFolder() {
    // Without the variable the path is relative, so the clips are found only when the tests run
    // from the source folder.
    const char* source = std::getenv("TOLVANI_SOURCE_DIR");
    return std::filesystem::path(source ? source : ".") / "assets" / "sounds";
}

// SDL reads the driver name when the audio subsystem starts, and SdlAudio stops it again when
// it is destroyed, so each test can choose its own driver.
void UseAudioDriver(const char* driver) { ::setenv("SDL_AUDIODRIVER", driver, 1); }

TEST(SdlAudio, PlaysPausesAndStopsACommittedClipOnTheDummyDriver) {
    // A missing clip raises no error and merely leaves the channel silent, so the file is checked
    // first to give a failure that names the folder.
    ASSERT_TRUE(std::filesystem::exists(SoundsFolder() / "tap.ogg")) << SoundsFolder();
    UseAudioDriver("dummy");
    SdlAudio audio(SoundsFolder());
    ASSERT_TRUE(audio.DeviceOpen());

    auto channel = audio.CreateChannel("ADSClock");
    channel->SetClip("clock");
    channel->SetLoop(true);
    channel->SetVolume(0.5f);
    channel->Play();
    EXPECT_TRUE(channel->IsPlaying());
    EXPECT_FLOAT_EQ(channel->Volume(), 0.5f);

    channel->Pause();
    EXPECT_FALSE(channel->IsPlaying());
    channel->Play();
    EXPECT_TRUE(channel->IsPlaying());

    // A new clip stops the old one until it is played.
    channel->SetClip("tap");
    // Setting a clip does not carry the playing state over: the channel was playing clock, yet tap
    // waits for a Play() of its own.
    EXPECT_FALSE(channel->IsPlaying());
    channel->Play();
    EXPECT_TRUE(channel->IsPlaying());
    channel->Stop();
    EXPECT_FALSE(channel->IsPlaying());

    audio.SetMasterVolume(0.0f);
    EXPECT_FLOAT_EQ(audio.MasterVolume(), 0.0f);
}

TEST(SdlAudio, TheMusicIsDecodedInTheBackgroundAndStartsWhenReadyUnlessStoppedMeanwhile) {
    // Guards the premise of the test, which needs a clip long enough to be decoded in the
    // background. The bound is 32768 bytes.
    ASSERT_GT(std::filesystem::file_size(SoundsFolder() / "music.ogg"), 32u * 1024) << "the music is a long clip";
    UseAudioDriver("dummy");
    SdlAudio audio(SoundsFolder());
    ASSERT_TRUE(audio.DeviceOpen());

    auto music = audio.CreateChannel("BG");
    auto stopped = audio.CreateChannel("stopped");
    auto paused = audio.CreateChannel("paused");
    // All three channels get the same clip and the same calls, so they differ later only by the
    // Stop() and Pause() given while it loads. The loop borrows bare pointers, and ownership stays
    // with the three variables.
    for (auto* channel : {music.get(), stopped.get(), paused.get()}) {
        channel->SetClip("music");
        channel->SetLoop(true);
        channel->Play();
    }
    ASSERT_TRUE(audio.Loading("music")) << "SetClip and Play return before the clip is decoded";
    EXPECT_TRUE(music->IsPlaying()) << "told to play, it counts as playing while it loads";
    stopped->Stop();
    paused->Pause();
    EXPECT_FALSE(stopped->IsPlaying());
    EXPECT_FALSE(paused->IsPlaying());

    // The decode takes some milliseconds of a thread of its own.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (audio.Loading("music") && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    // The wait ends either because the clip is ready or because ten seconds have passed. This
    // tells the two apart.
    ASSERT_FALSE(audio.Loading("music"));
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_FALSE(stopped->IsPlaying()) << "a stop before the clip was ready holds";
    EXPECT_FALSE(paused->IsPlaying());
    // A pause made during loading can be lifted afterwards like any other.
    paused->Play();
    EXPECT_TRUE(paused->IsPlaying());

    // A short clip is decoded at once.
    auto tap = audio.CreateChannel("tap");
    tap->SetClip("tap");
    EXPECT_FALSE(audio.Loading("tap"));
    tap->Play();
    EXPECT_TRUE(tap->IsPlaying());
}

TEST(SdlAudio, ChannelsPlayTogetherAndMoreThanTheMixerDefaultCanBeMade) {
    UseAudioDriver("dummy");
    SdlAudio audio(SoundsFolder());
    ASSERT_TRUE(audio.DeviceOpen());

    std::vector<std::unique_ptr<AudioChannel>> channels;
    // SDL_mixer provides 8 channels by default, so with 12 the later ones exist only if more are
    // allotted. All of them loop, so none can run out before the checks.
    for (int i = 0; i < 12; ++i) {
        channels.push_back(audio.CreateChannel("channel" + std::to_string(i)));
        channels.back()->SetClip("music");
        channels.back()->SetLoop(true);
        channels.back()->Play();
    }
    for (const auto& channel : channels) EXPECT_TRUE(channel->IsPlaying());
    // A channel given back is reused without disturbing the others.
    channels.erase(channels.begin() + 3);
    // The erase destroyed the fourth channel and left eleven. The new one starts a different clip,
    // and the eleven must go on playing.
    auto reused = audio.CreateChannel("reused");
    reused->SetClip("tap");
    reused->Play();
    EXPECT_TRUE(reused->IsPlaying());
    for (const auto& channel : channels) EXPECT_TRUE(channel->IsPlaying());
}

TEST(SdlAudio, MissingClipStaysSilent) {
    UseAudioDriver("dummy");
    SdlAudio audio(SoundsFolder());
    auto channel = audio.CreateChannel("ADSVocal");
    channel->SetClip("no_such_clip");
    channel->Play();
    // A second Play() tries the failed clip again and must be as harmless as the first.
    channel->Play();
    EXPECT_FALSE(channel->IsPlaying());
    // The name is kept as it was set, even though nothing could be loaded for it.
    EXPECT_EQ(channel->Clip(), "no_such_clip");
}

TEST(SdlAudio, FailingDriverLeavesASilentSystemThatAcceptsEveryCall) {
    UseAudioDriver("nonexistent");
    SdlAudio audio(SoundsFolder());
    EXPECT_FALSE(audio.DeviceOpen());

    auto channel = audio.CreateChannel("BG");
    channel->SetClip("music");
    channel->SetLoop(true);
    channel->SetVolume(0.4f);
    channel->Play();
    channel->Pause();
    channel->Play();
    channel->Stop();
    EXPECT_FALSE(channel->IsPlaying());
    // Settings are remembered without a device, so reading back a volume gives what was set and
    // not zero.
    EXPECT_FLOAT_EQ(channel->Volume(), 0.4f);
    audio.SetMasterVolume(0.0f);
    EXPECT_FLOAT_EQ(audio.MasterVolume(), 0.0f);
}

TEST(SdlAudio, AStreamIsRefusedOutOfRangeAndKeepsAtMostTwoSecondsBehind) {
    UseAudioDriver("dummy");
    SdlAudio audio(SoundsFolder());
    ASSERT_TRUE(audio.DeviceOpen());
    // A rate of 4000 is too low and 6 channels are too many. Both give null, which means refused
    // arguments: a failed device still yields a stream, as a later test shows.
    EXPECT_EQ(audio.OpenStream("voice", 4000, 1), nullptr);
    EXPECT_EQ(audio.OpenStream("voice", 16000, 6), nullptr);
    auto stream = audio.OpenStream("voice", 16000, 1);
    ASSERT_NE(stream, nullptr);
    // Paused, nothing is played, so what was written waits, converted, up to its bound.
    stream->SetPaused(true);
    // One second of mono sound at 16000 frames a second. QueuedFrames() counts at the stream's own
    // rate, so the same number is expected back after conversion, give or take 1000 frames, or
    // about 0.06 seconds.
    const std::vector<std::int16_t> second(16000, 1200);
    stream->Write(second.data(), second.size());
    EXPECT_NEAR(static_cast<double>(stream->QueuedFrames()), 16000.0, 1000.0) << "the converter holds back a little for its filter";
    // Six seconds have now been written, 96000 frames, of which two seconds, 32000 frames, may
    // remain.
    for (int i = 0; i < 5; ++i) stream->Write(second.data(), second.size());
    EXPECT_NEAR(static_cast<double>(stream->QueuedFrames()), 32000.0, 1000.0) << "late sound is dropped past two seconds";
    stream->Clear();
    EXPECT_EQ(stream->QueuedFrames(), 0u);
}

TEST(SdlAudio, AStreamOnAFailedDeviceAcceptsEveryCallAndHoldsNothing) {
    UseAudioDriver("nonexistent");
    SdlAudio audio(SoundsFolder());
    auto stream = audio.OpenStream("video", 22050, 2);
    ASSERT_NE(stream, nullptr);
    const std::vector<std::int16_t> samples(4410, 100);
    stream->Write(samples.data(), samples.size());
    stream->SetPaused(false);
    stream->SetVolume(0.5f);
    // Nothing would ever play the samples, so they are discarded instead of piling up.
    EXPECT_EQ(stream->QueuedFrames(), 0u);
    EXPECT_EQ(stream->Channels(), 2);
}

TEST(SdlAudio, ChannelOutlivingTheSystemFallsSilent) {
    UseAudioDriver("dummy");
    // Declared outside the block so that it outlives the audio object. The channel is told to play
    // just before its system is destroyed, and the later Play() must not touch what is gone.
    std::unique_ptr<AudioChannel> channel;
    {
        SdlAudio audio(SoundsFolder());
        channel = audio.CreateChannel("ADSButtons");
        channel->SetClip("tap");
        channel->Play();
    }
    channel->Play();
    EXPECT_FALSE(channel->IsPlaying());
}

}  // namespace
}  // namespace tolvani::engine
