// Pictures drawn in a round frame: the round mask cuts the corners off and keeps the picture's
// shape, cropping it to cover the circle.

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/Elements.h"
#include "engine/headless/HeadlessApp.h"
#include "engine/sdl/SdlWindowApp.h"
#include "tests/engine/sdl/SdlTestFiles.h"

namespace tolvani::engine {
namespace {

namespace fs = std::filesystem;
using tolvani::testing::PixelAt;

class RoundMaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = tolvani::testing::FreshFolder("tolvani-mask");
        // A wide picture, twice as wide as tall: black outer quarters, red and blue in its middle
        // half (the square that covering a round frame keeps).
        SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, 80, 40, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(picture, nullptr, SDL_MapRGBA(picture->format, 0x10, 0x10, 0x10, 0xff));
        const SDL_Rect left{20, 0, 20, 40}, right{40, 0, 20, 40};
        SDL_FillRect(picture, &left, SDL_MapRGBA(picture->format, 0xe0, 0x10, 0x10, 0xff));
        SDL_FillRect(picture, &right, SDL_MapRGBA(picture->format, 0x10, 0x10, 0xe0, 0xff));
        IMG_SavePNG(picture, (folder / "halves.png").c_str());
        SDL_FreeSurface(picture);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Draws a 540-unit square picture in the middle of a green screen (108 x 192 pixels, so
    // the square is 54 pixels wide, centred at 54, 96) and returns the picture file.
    SDL_Surface* Draw(bool roundMask, const std::string& sprite) {
        HeadlessApp app;
        app.Application().RegisterScene(0, [&](Scene& scene) {
            auto* background = scene.Root().Add<Image>("Background");
            background->Stretch();
            background->color = Color::Rgb(0x20c020);
            auto* face = scene.Root().Add<Image>("Face");
            face->size = {540, 540};
            face->sprite = sprite;
            face->roundMask = roundMask;
        });
        return DrawScene(app, "shot.png");
    }

    // Starts scene 0, runs one frame and draws it (108 x 192 pixels) into `name` in the folder;
    // the picture read back, or null when the drawing failed.
    SDL_Surface* DrawScene(HeadlessApp& app, const std::string& name) {
        app.Application().Start(0);
        app.RunFrame();
        const fs::path shot = folder / name;
        const std::string error = SdlWindowApp::DrawToFile(app.Application(), folder, shot.string(), 108, 192);
        EXPECT_EQ(error, "");
        return error.empty() ? IMG_Load(shot.c_str()) : nullptr;
    }

    fs::path folder;
};

TEST_F(RoundMaskTest, TheCornersOfAMaskedPictureShowWhatLiesBeneath) {
    for (const bool masked : {false, true}) {
        SDL_Surface* image = Draw(masked, "halves");
        ASSERT_NE(image, nullptr) << IMG_GetError();
        const SDL_Color corner = PixelAt(image, 30, 72);  // just inside the square's top-left corner
        if (masked)
            EXPECT_EQ(corner.g, 0xc0) << "the corner shows the background";
        else
            EXPECT_NE(corner.g, 0xc0) << "without the mask the square covers it";
        // Inside the circle on both sides of the middle the picture is there.
        EXPECT_GT(PixelAt(image, 48, 96).r, 0xc0);
        EXPECT_GT(PixelAt(image, 62, 96).b, 0xc0);
        SDL_FreeSurface(image);
    }
}

TEST_F(RoundMaskTest, AWidePictureIsCroppedToCoverTheCircleWithoutBeingSquashed) {
    SDL_Surface* image = Draw(true, "halves");
    ASSERT_NE(image, nullptr);
    // Kept in shape, only the middle half of the wide picture fills the circle: its edges are red
    // and blue, where a squashed picture would show the black outer quarters.
    EXPECT_GT(PixelAt(image, 29, 96).r, 0xc0);
    EXPECT_GT(PixelAt(image, 79, 96).b, 0xc0);
    EXPECT_GT(PixelAt(image, 52, 96).r, 0xc0);
    EXPECT_GT(PixelAt(image, 56, 96).b, 0xc0);
    // Top and bottom of the circle are covered too.
    EXPECT_GT(PixelAt(image, 54, 72).r + PixelAt(image, 54, 72).b, 0xc0);
    EXPECT_GT(PixelAt(image, 54, 120).r + PixelAt(image, 54, 120).b, 0xc0);
    SDL_FreeSurface(image);
}

TEST_F(RoundMaskTest, ABackgroundCoversItsRectKeepingThePicturesShape) {
    // The 2:1 picture as a background of the whole tall screen: its middle is kept, cut at the
    // sides, so red and blue meet in the middle and no black quarter shows.
    HeadlessApp app;
    app.Application().RegisterScene(0, [](Scene& scene) {
        auto* background = scene.Root().Add<Image>("Background");
        background->Stretch();
        background->sprite = "halves";
        background->coverAspect = true;
    });
    SDL_Surface* image = DrawScene(app, "cover.png");
    ASSERT_NE(image, nullptr);
    EXPECT_GT(PixelAt(image, 2, 96).r, 0xc0) << "the left edge is still red, not the black quarter";
    EXPECT_GT(PixelAt(image, 105, 96).b, 0xc0);
    EXPECT_GT(PixelAt(image, 30, 10).r, 0xc0);
    EXPECT_GT(PixelAt(image, 80, 180).b, 0xc0);
    SDL_FreeSurface(image);
}

TEST_F(RoundMaskTest, APlainMaskedRectangleIsARoundSpot) {
    SDL_Surface* image = Draw(true, "");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(PixelAt(image, 30, 72).g, 0xc0);
    EXPECT_EQ(PixelAt(image, 54, 96).g, 0xff) << "the spot itself is drawn white";
    SDL_FreeSurface(image);
}

}  // namespace
}  // namespace tolvani::engine
