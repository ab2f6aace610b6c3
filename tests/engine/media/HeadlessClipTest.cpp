// The bundled clip in a headless run: its real length, read by the FFmpeg probe, played on the
// virtual clock by the recording backend.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/Elements.h"
#include "engine/VideoSurface.h"
#include "engine/headless/HeadlessApp.h"
#include "engine/media/FfmpegVideoPlayer.h"

namespace tolvani::engine {
namespace {

TEST(HeadlessClipTest, TheBundledClipPlaysToItsEndCallbackOnTheVirtualClock) {
    const char* source = std::getenv("TOLVANI_SOURCE_DIR");
    const std::string clip = (std::filesystem::path(source ? source : ".") / "assets/video/howto.mp4").string();
    HeadlessApp app;
    app.Video().SetProbe(&FfmpegVideoPlayer::Probe);
    int ends = 0;
    VideoSurface* surface = nullptr;
    app.Application().RegisterScene(0, [&](Scene& scene) {
        surface = scene.Root().Add<Image>("VideoImage")->AddBehaviour<VideoSurface>(app.Video().CreatePlayer());
        surface->Player().onEnd = [&] { ++ends; };
    });
    app.Application().Start(0);
    ASSERT_TRUE(surface->Player().Open(clip)) << surface->Player().Error();
    surface->Player().Play();
    app.Advance(7.9);
    EXPECT_EQ(ends, 0);
    app.Advance(0.2);
    EXPECT_EQ(ends, 1);
}

}  // namespace
}  // namespace tolvani::engine
