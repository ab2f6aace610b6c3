// Every panel of the title screen, shown in turn, keeps its texts and controls on the screen at
// phone sizes of both common shapes, a taller phone and a landscape desktop window.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Elements.h"
#include "offline/OfflineBoardScene.h"
#include "tests/frontend/TitleTestApp.h"

namespace tolvani {
namespace {

class WindowLayoutTest : public testing::TitleTestApp {
protected:
    // Texts and controls whose rect leaves the canvas, as slash paths.
    std::vector<std::string> Offscreen(const engine::Element& element, const std::string& path) {
        std::vector<std::string> found;
        Walk(element, path, found);
        return found;
    }

    void Walk(const engine::Element& element, const std::string& path, std::vector<std::string>& found) {
        const bool checked = dynamic_cast<const engine::Text*>(&element) || dynamic_cast<const engine::Selectable*>(&element);
        if (checked && !Inside(element)) found.push_back(path + " " + Describe(element));
        // What a scroll list or mask holds is clipped to it, so only the clipping element counts.
        if (element.clipChildren) return;
        for (const auto& child : element.Children()) {
            engine::Element& shown = *child;
            const std::string childPath = path + "/" + shown.Name();
            if (shown.Active()) {
                Walk(shown, childPath, found);
                continue;
            }
            // A hidden panel is shown as the game shows it: after its pop-in, and a full-screen
            // holder that slides in from out of view at its place in view.
            const engine::Vec2 away = shown.localPosition;
            const bool slides = &element == &app.Application().CurrentScene()->Root();
            if (slides) shown.localPosition = {0, 0};
            shown.SetActive(true);
            app.Advance(0.6);
            Walk(shown, childPath, found);
            shown.SetActive(false);
            shown.localPosition = away;
        }
    }

    static std::string Describe(const engine::Element& element) {
        const engine::Rect local = element.LocalRect();
        const engine::Affine world = element.WorldTransform();
        const engine::Vec2 a = world.Apply(local.min), b = world.Apply(local.max);
        return "(" + std::to_string(a.x) + ", " + std::to_string(a.y) + ") to (" + std::to_string(b.x) + ", " +
               std::to_string(b.y) + ")";
    }

    bool Inside(const engine::Element& element) const {
        const engine::Vec2 canvas = app_().Canvas().canvas;
        const engine::Rect local = element.LocalRect();
        const engine::Affine world = element.WorldTransform();
        constexpr float kSlack = 1;  // reference units; rounding of anchored sizes
        for (engine::Vec2 corner : {local.min, local.max, engine::Vec2{local.min.x, local.max.y}, engine::Vec2{local.max.x, local.min.y}}) {
            const engine::Vec2 p = world.Apply(corner);
            if (p.x < -kSlack || p.y < -kSlack || p.x > canvas.x + kSlack || p.y > canvas.y + kSlack) return false;
        }
        return true;
    }

    const engine::App& app_() const { return const_cast<engine::HeadlessApp&>(app).Application(); }
};

TEST_F(WindowLayoutTest, NoPanelLeavesTheScreenAtAnyWindowSize) {
    struct Size {
        int width, height;
    };
    for (Size size : {Size{540, 960}, Size{720, 1280}, Size{1080, 2400}, Size{1280, 720}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        app.Application().SetScreenSize(size.width, size.height);
        StartTitle();
        const engine::Vec2 canvas = app.Application().Canvas().canvas;
        EXPECT_NEAR(canvas.x / canvas.y, static_cast<float>(size.width) / static_cast<float>(size.height), 0.001f);
        engine::Element& root = app.Application().CurrentScene()->Root();
        EXPECT_FLOAT_EQ(root.RectSize().x, canvas.x);
        const auto offscreen = Offscreen(root, "Canvas");
        std::string list;
        for (const auto& path : offscreen) list += path + "\n";
        EXPECT_TRUE(offscreen.empty()) << list;
    }
}

TEST_F(WindowLayoutTest, TheOfflineBoardStaysOnScreenAtAnyWindowSize) {
    app.Application().RegisterScene(2, BuildOfflineBoardScene);
    for (auto [width, height] : {std::pair{540, 960}, std::pair{720, 1280}, std::pair{1080, 2400}, std::pair{1280, 720}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        app.Application().SetScreenSize(width, height);
        TitleScreen::GameMode = GAMEMODE::LOCAL;
        TitleScreen::NoOfPlayer = 4;
        app.Application().Start(2);
        app.Advance(0.6);
        const auto offscreen = Offscreen(app.Application().CurrentScene()->Root(), "Canvas");
        std::string list;
        for (const auto& path : offscreen) list += path + "\n";
        EXPECT_TRUE(offscreen.empty()) << list;
    }
}

}  // namespace
}  // namespace tolvani
