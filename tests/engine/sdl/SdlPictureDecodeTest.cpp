// The window's decoder of downloaded pictures: SDL_image's pixels as RGBA, scaled down to what a
// seat or profile picture is shown at, and nothing for bytes that are not a picture.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <thread>

#include "engine/sdl/SdlRenderer.h"
#include "tests/PictureBombs.h"

namespace tolvani::engine {
namespace {

TEST(SdlPictureDecode, ALargePictureComesOutScaledToAtMost1024PixelsASide) {
    ASSERT_NE(IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG, 0);
    const std::string png = testing::PngBomb(3000, 2000);
    std::shared_ptr<const DecodedPicture> decoded;
    // Decoded where the picture store's worker would: off the thread that made the window.
    std::thread worker([&] { decoded = SdlRenderer::DecodePicture(png); });
    worker.join();
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->width, 1024);
    EXPECT_EQ(decoded->height, 683);
    ASSERT_EQ(decoded->rgba.size(), 1024u * 683 * 4);
    EXPECT_EQ(decoded->rgba[0], 0);
    EXPECT_EQ(decoded->rgba[3], 255) << "black, opaque";

    const auto small = SdlRenderer::DecodePicture(testing::PngBomb(40, 30));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->width, 40) << "a small one keeps its size";
    EXPECT_EQ(small->height, 30);

    EXPECT_EQ(SdlRenderer::DecodePicture("<html>Not Found</html>"), nullptr);
    EXPECT_EQ(SdlRenderer::DecodePicture(png.substr(0, 40)), nullptr);
    IMG_Quit();
}

}  // namespace
}  // namespace tolvani::engine
