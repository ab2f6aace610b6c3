// Texts of several sizes share one font face, resized for each: a text looks the same whether or
// not texts of other sizes were rendered before it.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/Elements.h"
#include "engine/headless/HeadlessApp.h"
#include "engine/sdl/SdlRenderer.h"

namespace tolvani::engine {
namespace {

struct Label {
    const char* text;
    float fontSize;
    bool bold;
    Vec2 position;
};

// The pixels of a 216 x 384 screen (a fifth of the reference canvas) showing the labels, each in
// a 1000 x 200 rect, drawn by one renderer frame after frame in the order given.
std::vector<std::uint8_t> DrawInTurn(const std::vector<std::vector<Label>>& frames) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 216, 384, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    std::vector<std::uint8_t> pixels;
    {
        SdlRenderer drawing(renderer, "/nonexistent");
        for (const std::vector<Label>& labels : frames) {
            HeadlessApp app;
            app.Application().RegisterScene(0, [&labels](Scene& scene) {
                for (const Label& label : labels) {
                    auto* text = scene.Root().Add<Text>("Label", label.text, label.fontSize);
                    text->bold = label.bold;
                    text->size = {1000, 200};
                    text->localPosition = label.position;
                }
            });
            app.Application().Start(0);
            app.RunFrame();
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            drawing.Draw(app.Application(), true);
            SDL_RenderPresent(renderer);
        }
        const auto* bytes = static_cast<const std::uint8_t*>(surface->pixels);
        pixels.assign(bytes, bytes + static_cast<std::size_t>(surface->pitch) * surface->h);
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    return pixels;
}

TEST(TextSizes, ATextLooksTheSameAfterTextsOfOtherSizesWereRendered) {
    const Label big{"Wg", 120, true, {0, 300}};
    const Label small{"Wg", 30, true, {0, -300}};
    const Label regular{"Wg", 64, false, {0, 0}};
    const std::vector<std::uint8_t> alone = DrawInTurn({{big}});
    // Other sizes of the same face, and the other face, rendered first and in the same frame.
    const std::vector<std::uint8_t> after = DrawInTurn({{small}, {regular}, {small, regular}, {big}});
    ASSERT_EQ(alone.size(), after.size());
    EXPECT_TRUE(alone == after);
    // The big text drew something: the test compares pictures, not two empty screens.
    std::size_t lit = 0;
    for (std::size_t i = 0; i < alone.size(); i += 4) lit += alone[i] > 128;
    EXPECT_GT(lit, 100u);
    // And the sizes differ: the small text alone lights fewer pixels.
    const std::vector<std::uint8_t> smallAlone = DrawInTurn({{small}});
    std::size_t smallLit = 0;
    for (std::size_t i = 0; i < smallAlone.size(); i += 4) smallLit += smallAlone[i] > 128;
    EXPECT_LT(smallLit * 4, lit);
}

}  // namespace
}  // namespace tolvani::engine
