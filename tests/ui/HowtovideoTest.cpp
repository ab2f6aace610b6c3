/*
 * Runs the Howtovideo behaviour on an image in a headless app and checks when its clip plays,
 * pauses, loops and ends. A test adds the image and the behaviour, sets the path and runs a frame,
 * after which the behaviour offers its player. Time is then moved by hand, and the outcome is read
 * from the player and from the video entries in the event log.
 */
#include "ui/Howtovideo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/EventLog.h"
#include "tests/ui/UiTestApp.h"
#include <tolvani/BuildSettings.h>

namespace tolvani {
namespace {

class HowtovideoTest : public testing::UiTest {
protected:
    static constexpr double kClipSeconds = 4.0;

    void SetUp() override {
        UiTest::SetUp();
        // The probe ignores the path and gives the same facts each time, so a test can use
        // /dev/null as a clip of four seconds.
        headless.Video().SetProbe([](const std::string&, std::string&) {
            return std::optional<engine::VideoFacts>({kClipSeconds, 360, 640, true});
        });
    }

    Howtovideo& Attach(const std::string& clip) {
        screen = app().CurrentScene()->Root().Add<engine::Image>("RawImage");
        auto* video = screen->AddBehaviour<Howtovideo>();
        // The path is set after the behaviour is added but before the first frame, in which the
        // player is made.
        video->videoUrl = clip;
        headless.RunFrame();
        return *video;
    }

    int VideoEvents(const std::string& action) {
        int count = 0;
        // Peek() leaves the log as it is, so a test can count different actions, or the same one
        // again, as time goes on. An entry without an action counts as the empty text.
        for (const auto& entry : engine::EventLog::Instance().Peek())
            if (entry.at("kind") == "video" && entry.at("detail").value("action", "") == action) ++count;
        return count;
    }

    engine::Image* screen = nullptr;
};

TEST_F(HowtovideoTest, PlaysTheBundledClipIntoItsImageToTheEnd) {
    // Appended in steps: GCC 12 warns falsely (-Warray-bounds) on a long literal's string + text.
    std::string bundled = build::kSourceDir;
    bundled += "/assets/video/howto.mp4";
    ASSERT_TRUE(std::filesystem::exists(bundled));
    auto& video = Attach(bundled);
    ASSERT_NE(video.videoPlayer(), nullptr);
    EXPECT_TRUE(video.videoPlayer()->IsPlaying());
    EXPECT_EQ(video.videoPlayer()->Target(), screen);
    EXPECT_EQ(VideoEvents("play"), 1);
    // The two checks lie on either side of the end of the clip: at 3.5 seconds it still plays, and
    // at 4.5 it has ended.
    AdvanceTo(kClipSeconds - 0.5);
    EXPECT_TRUE(video.videoPlayer()->IsPlaying());
    EXPECT_EQ(VideoEvents("end"), 0);
    AdvanceTo(kClipSeconds + 0.5);
    EXPECT_FALSE(video.videoPlayer()->IsPlaying());
    EXPECT_EQ(VideoEvents("end"), 1);
}

TEST_F(HowtovideoTest, AClipThatNeverBecomesReadyLeavesTheImageAlone) {
    auto& video = Attach("/nonexistent/howto.mp4");
    // Longer than the whole four-second clip, so a player that had started would have logged its
    // play by now.
    AdvanceTo(5.5);
    ASSERT_NE(video.videoPlayer(), nullptr);
    EXPECT_EQ(video.videoPlayer()->Target(), nullptr);
    EXPECT_EQ(screen->videoFrame, nullptr);
    EXPECT_EQ(VideoEvents("play"), 0);
}

TEST_F(HowtovideoTest, HidingPausesTheClipAndShowingGoesOnUnlessItWasHeld) {
    auto& video = Attach("/dev/null");
    engine::VideoPlayer* player = video.videoPlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->IsPlaying());
    struct Step {
        const char* what;
        std::function<void()> act;
        bool playing;
    };
    // The steps build on each other, each starting from the state the last one left. The fourth
    // shows that showing the image does not undo Pause(): only Resume() does.
    const Step steps[] = {
        {"hidden", [&] { screen->SetActive(false); }, false},
        {"shown again", [&] { screen->SetActive(true); }, true},
        {"held (its card paged away)", [&] { video.Pause(); }, false},
        {"hidden and shown while held", [&] { screen->SetActive(false); screen->SetActive(true); }, false},
        {"resumed", [&] { video.Resume(); }, true},
    };
    for (const auto& step : steps) {
        step.act();
        headless.RunFrame();
        EXPECT_EQ(player->IsPlaying(), step.playing) << step.what;
    }
}

TEST_F(HowtovideoTest, ALoopingClipStartsOverAtItsEnd) {
    // Built by hand because Attach() already runs the first frame, and loop has to be set before
    // it.
    screen = app().CurrentScene()->Root().Add<engine::Image>("RawImage");
    auto* video = screen->AddBehaviour<Howtovideo>();
    video->videoUrl = "/dev/null";
    video->loop = true;
    headless.RunFrame();
    // Ten seconds of a four-second clip: it starts over at 4 and at 8, which gives two loop
    // events, and is halfway through its third run.
    AdvanceTo(kClipSeconds * 2.5);
    EXPECT_TRUE(video->videoPlayer()->IsPlaying());
    EXPECT_EQ(VideoEvents("end"), 0);
    EXPECT_EQ(VideoEvents("loop"), 2);
}

}  // namespace
}  // namespace tolvani
