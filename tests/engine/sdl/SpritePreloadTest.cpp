// Preloading a scene's pictures reads their files ahead and makes no texture: a picture is
// rasterised only when it is drawn, at the size it is drawn, from the bytes read ahead.

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/Elements.h"
#include "engine/headless/HeadlessApp.h"
#include "engine/sdl/SdlRenderer.h"

namespace tolvani::engine {
namespace {

namespace fs = std::filesystem;

class SpritePreloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tolvani-preload-XXXXXX";
        folder = mkdtemp(pattern);
        std::ofstream(folder / "red.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64">)"
                                             R"(<rect width="64" height="64" fill="#e01010"/></svg>)";
        SDL_Surface* blue = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(blue, nullptr, SDL_MapRGBA(blue->format, 0x10, 0x10, 0xe0, 0xff));
        IMG_SavePNG(blue, (folder / "blue.png").c_str());
        SDL_FreeSurface(blue);
        surface = SDL_CreateRGBSurfaceWithFormat(0, 108, 192, 32, SDL_PIXELFORMAT_RGBA32);
        renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr);
    }
    void TearDown() override {
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
        fs::remove_all(folder);
    }

    // A green screen with the sprite as a 540-unit square in its middle (54 pixels wide here).
    static void ShowSprite(HeadlessApp& app, const std::string& sprite) {
        app.Application().RegisterScene(0, [sprite](Scene& scene) {
            auto* background = scene.Root().Add<Image>("Background");
            background->Stretch();
            background->color = Color::Rgb(0x20c020);
            auto* picture = scene.Root().Add<Image>("Picture");
            picture->size = {540, 540};
            picture->sprite = sprite;
        });
        app.Application().Start(0);
        app.RunFrame();
    }

    SDL_Color CentrePixel() const {
        const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + 96 * surface->pitch;
        return SDL_Color{row[54 * 4], row[54 * 4 + 1], row[54 * 4 + 2], row[54 * 4 + 3]};
    }

    fs::path folder;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
};

TEST_F(SpritePreloadTest, PreloadingMakesNoTextureUntilThePictureIsDrawn) {
    SdlRenderer drawing(renderer, folder);
    drawing.Preload("red");
    drawing.Preload("blue");
    drawing.Preload("not_there");
    EXPECT_EQ(drawing.CachedTextures(), 0u);
}

TEST_F(SpritePreloadTest, APreloadedPictureIsDrawnFromTheBytesReadAhead) {
    struct Case {
        const char* sprite;
        const char* file;
        SDL_Color colour;
    };
    for (const Case& c : {Case{"red", "red.svg", {0xe0, 0x10, 0x10, 0xff}}, Case{"blue", "blue.png", {0x10, 0x10, 0xe0, 0xff}}}) {
        SCOPED_TRACE(c.file);
        HeadlessApp app;
        SdlRenderer drawing(renderer, folder);
        drawing.Preload(c.sprite);
        // Gone from the disk after the read ahead: the picture can only come from what was read.
        const fs::path moved = folder / (std::string(c.file) + ".away");
        fs::rename(folder / c.file, moved);
        ShowSprite(app, c.sprite);
        drawing.Draw(app.Application(), true);
        SDL_RenderPresent(renderer);
        fs::rename(moved, folder / c.file);
        const SDL_Color centre = CentrePixel();
        EXPECT_NEAR(centre.r, c.colour.r, 2);
        EXPECT_NEAR(centre.g, c.colour.g, 2);
        EXPECT_NEAR(centre.b, c.colour.b, 2);
        EXPECT_EQ(drawing.CachedTextures(), 1u);  // the picture alone: the background is a plain fill
    }
}

TEST_F(SpritePreloadTest, APictureMissingWhenPreloadedIsReportedMissingWhenDrawn) {
    HeadlessApp app;
    SdlRenderer drawing(renderer, folder);
    drawing.Preload("not_there");
    ShowSprite(app, "not_there");
    drawing.Draw(app.Application(), true);
    SDL_RenderPresent(renderer);
    EXPECT_EQ(drawing.CachedTextures(), 0u);
    const SDL_Color centre = CentrePixel();
    EXPECT_EQ(centre.g, 0xc0);  // the green background shows where the picture would be
}

}  // namespace
}  // namespace tolvani::engine
