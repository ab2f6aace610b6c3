// The desktop microphone never starts without the permission, and a machine without a working
// input reports it instead of failing.

#include "engine/sdl/SdlMicrophone.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/Platform.h"

namespace tolvani::engine {
namespace {

TEST(SdlMicrophoneTest, WithoutThePermissionNoDeviceIsOpened) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // No permission is requested on this platform object, so Start must stop at NoPermission
    // before the driver matters.
    Platform platform;
    SdlMicrophone microphone;
    EXPECT_EQ(microphone.Start(platform, 16000), Microphone::StartResult::NoPermission);
    EXPECT_FALSE(microphone.IsCapturing());
    EXPECT_TRUE(microphone.TakeSamples().empty());
}

TEST(SdlMicrophoneTest, AFailingAudioDriverIsReportedAsNoDeviceAndTheCallerGoesOn) {
    ::setenv("SDL_AUDIODRIVER", "nonexistent", 1);
    Platform platform;
    // Without this request Start would answer NoPermission, as in the test above, and the driver
    // failure would not be reached.
    platform.RequestPermission(Microphone::kPermission);
    SdlMicrophone microphone;
    EXPECT_EQ(microphone.Start(platform, 48000), Microphone::StartResult::NoDevice);
    EXPECT_FALSE(microphone.Error().empty());
    EXPECT_FALSE(microphone.IsCapturing());
    // Stopping after a failed start must be harmless and leave no samples behind.
    microphone.Stop();
    EXPECT_TRUE(microphone.TakeSamples().empty());
}

TEST(SdlMicrophoneTest, TheDummyDriverEitherCapturesOrSaysItHasNoInput) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    Platform platform;
    platform.RequestPermission(Microphone::kPermission);
    SdlMicrophone microphone;
    const auto result = microphone.Start(platform, 16000);
    // Either answer is accepted, since a dummy driver need not offer an input; the checks below
    // then follow from whichever came.
    ASSERT_TRUE(result == Microphone::StartResult::Started || result == Microphone::StartResult::NoDevice)
        << Microphone::Describe(result);
    EXPECT_EQ(microphone.IsCapturing(), result == Microphone::StartResult::Started);
    // A second Start says AlreadyCapturing exactly when the first one succeeded; both sides are
    // booleans, so one line covers both outcomes.
    EXPECT_EQ(microphone.Start(platform, 16000) == Microphone::StartResult::AlreadyCapturing, microphone.IsCapturing());
    microphone.Stop();
    EXPECT_FALSE(microphone.IsCapturing());
}

}  // namespace
}  // namespace tolvani::engine
