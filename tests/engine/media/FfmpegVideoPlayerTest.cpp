// The FFmpeg player against the bundled how-to clip.

#include "engine/media/FfmpegVideoPlayer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/Elements.h"
#include "engine/headless/RecordingAudio.h"

namespace tolvani::engine {
namespace {

namespace fs = std::filesystem;

// Runs FfmpegVideoPlayer on the bundled clip and checks the clip's facts, the first picture,
// playback, looping and the refusal of bad input. The tests hand the time to Update themselves, so
// seconds of video pass without waiting for them. Pictures are read from the Image set as target
// and sound from RecordingAudio. The clip is looked up under TOLVANI_SOURCE_DIR, or under the
// working directory when that is not set.
fs::path Clip() {
    const char* source = std::getenv("TOLVANI_SOURCE_DIR");
    return fs::path(source ? source : ".") / "assets/video/howto.mp4";
}

TEST(FfmpegVideoPlayerTest, TheBundledClipIsSmallPortraitAndAboutEightSecondsLong) {
    ASSERT_TRUE(fs::exists(Clip())) << Clip();
    EXPECT_LT(fs::file_size(Clip()), 1u << 20);
    std::string error;
    const auto facts = FfmpegVideoPlayer::Probe(Clip().string(), error);
    ASSERT_TRUE(facts) << error;
    EXPECT_EQ(facts->width, 360);
    EXPECT_EQ(facts->height, 640);
    EXPECT_NEAR(facts->duration, 8.0, 0.1);
    EXPECT_TRUE(facts->hasSound);
}

TEST(FfmpegVideoPlayerTest, OpeningDecodesTheFirstPictureIntoTheTargetAtTheClipsSize) {
    RecordingAudio audio;
    FfmpegVideoPlayer player(&audio);
    Image screen("VideoImage");
    // The target is set before Open, because Open already puts the first picture there, without
    // any Play or Update.
    player.SetTarget(&screen);
    ASSERT_TRUE(player.Open(Clip().string())) << player.Error();
    ASSERT_NE(screen.videoFrame, nullptr);
    EXPECT_EQ(screen.videoFrame->width, 360);
    EXPECT_EQ(screen.videoFrame->height, 640);
    // This must hold before a pixel is read: row 20, column 20 starts at byte (20 * 360 + 20) * 4
    // = 28880 of 921600.
    ASSERT_EQ(screen.videoFrame->rgba.size(), 360u * 640u * 4u);
    // The clip's top left is our purple background, not black or empty.
    const std::uint8_t* corner = screen.videoFrame->rgba.data() + (20 * 360 + 20) * 4;
    EXPECT_GT(corner[2], corner[1]) << "blue above green";
    EXPECT_EQ(corner[3], 255);
}

TEST(FfmpegVideoPlayerTest, PlayingOnAClockShowsNewPicturesSendsSoundAndEndsOnce) {
    RecordingAudio audio;
    FfmpegVideoPlayer player(&audio);
    Image screen("VideoImage");
    player.SetTarget(&screen);
    ASSERT_TRUE(player.Open(Clip().string()));
    int ends = 0;
    player.onEnd = [&] { ++ends; };
    // The serial tells a new picture from the old one even where their pixels are alike.
    const std::uint64_t first = screen.videoFrame->serial;
    player.Play();
    // One clock runs through the whole test and only goes forward, also when the clip starts over.
    double now = 0;
    for (; now < 4.0; now += 1.0 / 60) player.Update(now);
    EXPECT_NE(screen.videoFrame->serial, first);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(ends, 0);
    const RecordedStream* sound = audio.Stream("video");
    ASSERT_NE(sound, nullptr);
    // After 4 seconds of playing, more than 3 seconds of sound must have been written, which
    // leaves a second of slack.
    EXPECT_GT(sound->writtenFrames, static_cast<std::size_t>(sound->sampleRate * 3));
    // The clip ends at about 8 seconds, so Update goes on for almost another second and must not
    // report the end again.
    for (; now < 9.0; now += 1.0 / 60) player.Update(now);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(player.IsPlaying());
    // Playing after the end starts over, and so does playing after a stop.
    player.Play();
    EXPECT_EQ(player.Position(), 0.0);
    for (double t = now; t < now + 9.0; t += 1.0 / 60) player.Update(t);
    EXPECT_EQ(ends, 2);
    // Brings the clock up to where the loop above left off, since that loop counted in its own
    // variable.
    now += 9.0;
    player.Play();
    for (double t = now; t < now + 2.0; t += 1.0 / 60) player.Update(t);
    player.Stop();
    EXPECT_EQ(player.Position(), 0.0);
    player.Play();
    for (double t = now + 2.0; t < now + 11.0; t += 1.0 / 60) player.Update(t);
    // Two full runs and this one make three, so the Stop after 2 seconds must not have counted as
    // an end.
    EXPECT_EQ(ends, 3);
}

TEST(FfmpegVideoPlayerTest, ALoopingClipStartsOverInsteadOfEnding) {
    // The player gets no audio here and still has to play.
    FfmpegVideoPlayer player(nullptr);
    ASSERT_TRUE(player.Open(Clip().string()));
    int ends = 0;
    player.onEnd = [&] { ++ends; };
    player.SetLoop(true);
    player.Play();
    // Twenty seconds pass the end of the clip twice, at about 8 and 16. A position below 8 then
    // shows that it went back and did not just run on.
    for (double now = 0; now < 20.0; now += 1.0 / 30) player.Update(now);
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_LT(player.Position(), 8.0);
}

TEST(FfmpegVideoPlayerTest, MissingCutAndWrongFilesAreRefusedWithAReason) {
    char pattern[] = "/tmp/tolvani-video-XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    std::ifstream in(Clip(), std::ios::binary);
    const std::string clip((std::istreambuf_iterator<char>(in)), {});
    // The first 2000 bytes keep the start of a real MP4 but lose the rest, unlike text.mp4, which
    // was never a video.
    std::ofstream(folder / "cut.mp4", std::ios::binary) << clip.substr(0, 2000);
    std::ofstream(folder / "text.mp4") << "this is not a video at all";
    // A name that asks FFmpeg for another protocol is refused even though the file it names is fine.
    const std::string byProtocol = "concat:" + Clip().string() + "|" + Clip().string();
    // Taken as plain paths, these two strings name no file; only FFmpeg's protocol prefixes could
    // lead from them to the clip.
    const std::string bySubfile = "subfile,,start,0,end,0,,:" + Clip().string();
    for (const fs::path& file : {folder / "missing.mp4", folder / "cut.mp4", folder / "text.mp4", fs::path(byProtocol),
                                 fs::path(bySubfile)}) {
        SCOPED_TRACE(file.string());
        FfmpegVideoPlayer player(nullptr);
        Image screen("VideoImage");
        player.SetTarget(&screen);
        EXPECT_FALSE(player.Open(file.string()));
        EXPECT_FALSE(player.Error().empty());
        EXPECT_FALSE(player.IsPrepared());
        EXPECT_EQ(screen.videoFrame, nullptr);
        // Play and Update after a failed Open must do nothing harmful and leave the player
        // stopped.
        player.Play();
        player.Update(1.0);
        EXPECT_FALSE(player.IsPlaying());
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tolvani::engine
