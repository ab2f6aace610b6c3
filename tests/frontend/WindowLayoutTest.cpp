// Every panel of the title screen, shown in turn, keeps its texts and controls on the screen at
// phone sizes of both common shapes, a taller phone and a landscape desktop window.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/Elements.h"
#include "engine/EventSystem.h"
#include "offline/OfflineBoardScene.h"
#include "online/OnLineGameManager.h"
#include "tests/frontend/TitleTestApp.h"
#include "wallet/RecordsPanels.h"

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
        ShowEach(element, path, [&](const engine::Element& shown, const std::string& at) {
            const bool checked = dynamic_cast<const engine::Text*>(&shown) || dynamic_cast<const engine::Selectable*>(&shown);
            if (checked && !Inside(shown)) found.push_back(at + " " + Describe(shown));
        });
    }

    // Visits the element and everything below it as the player can see it: every hidden panel is
    // shown in turn. What a scroll list or mask holds is clipped to it, so only the clipping
    // element is visited.
    using Visit = std::function<void(const engine::Element&, const std::string&)>;
    void ShowEach(const engine::Element& element, const std::string& path, const Visit& visit) {
        visit(element, path);
        if (element.clipChildren) return;
        for (const auto& child : element.Children()) {
            engine::Element& shown = *child;
            const std::string childPath = path + "/" + shown.Name();
            if (shown.Active()) {
                ShowEach(shown, childPath, visit);
                continue;
            }
            // A hidden panel is shown as the game shows it: after its pop-in, and a full-screen
            // holder that slides in from out of view at its place in view.
            const engine::Vec2 away = shown.localPosition;
            const bool slides = &element == &app.Application().CurrentScene()->Root();
            if (slides) shown.localPosition = {0, 0};
            shown.SetActive(true);
            app.Advance(0.6);
            ShowEach(shown, childPath, visit);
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

    // Controls drawn smaller than a thumb's target on a side, or that a tap on them does not
    // reach, as slash paths with their size.
    std::vector<std::string> SmallControls(const engine::Element& root, bool checkReach = true) {
        std::vector<std::string> found;
        ShowEach(root, "Canvas", [&](const engine::Element& element, const std::string& path) {
            if (!dynamic_cast<const engine::Selectable*>(&element) || !element.ActiveInHierarchy()) return;
            if (element.Kind() == engine::ElementKind::Image) return;  // a picture, not a control
            const engine::Rect drawn = Covered(element);
            const engine::Rect target = engine::EventSystem::TouchTarget(element);
            const bool small = std::min(drawn.Size().x, drawn.Size().y) < kSmallestDrawnControl;
            const bool thin = std::min(target.Size().x, target.Size().y) < engine::EventSystem::kMinimumTouchTarget;
            const bool unreachable = checkReach && app.Application().Events().ControlAt(drawn.Center()) != &element;
            if (small || thin || unreachable)
                found.push_back(path + " " + std::to_string(static_cast<int>(drawn.Size().x)) + " x " +
                                std::to_string(static_cast<int>(drawn.Size().y)) + (unreachable ? " (a tap does not reach it: " + Covering(drawn.Center()) + ")" : ""));
        });
        return found;
    }

    std::string Covering(engine::Vec2 point) {
        const engine::Element* hit = app.Application().HitTest(point);
        return hit ? "under " + hit->Path() : "nothing takes it";
    }

    static engine::Rect Covered(const engine::Element& element) {
        const engine::Rect local = element.LocalRect();
        const engine::Affine world = element.WorldTransform();
        const engine::Vec2 a = world.Apply(local.min), b = world.Apply(local.max);
        return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
    }

    // Two thirds of the touch target (32 dp): below it the margin would carry more of the tap
    // than the control the player aims at.
    static constexpr float kSmallestDrawnControl = engine::EventSystem::kMinimumTouchTarget * 2 / 3;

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
        // The top bar keeps to the top edge, however tall the screen.
        const engine::Element* bar = app.Locate("TopBar");
        ASSERT_NE(bar, nullptr);
        EXPECT_NEAR(Covered(*bar).max.y, app.Application().Canvas().canvas.y - 15, 1);
    }
}

TEST_F(WindowLayoutTest, EveryControlOfTheTitleScreenAndTheBoardsIsLargeEnoughForAThumbAndATapReachesIt) {
    app.Application().RegisterScene(1, BuildTitleSceneWithWallet);
    app.Application().RegisterScene(2, BuildOfflineBoardScene);
    app.Application().SetScreenSize(540, 960);
    StartTitle();
    std::string list;
    for (const auto& path : SmallControls(app.Application().CurrentScene()->Root())) list += path + "\n";
    EXPECT_TRUE(list.empty()) << "title screen:\n" << list;

    TitleScreen::GameMode = GAMEMODE::LOCAL;
    TitleScreen::NoOfPlayer = 4;
    app.Application().Start(2);
    app.Advance(0.6);
    list.clear();
    for (const auto& path : SmallControls(app.Application().CurrentScene()->Root())) list += path + "\n";
    EXPECT_TRUE(list.empty()) << "offline board:\n" << list;

    app.Application().RegisterScene(3, BuildOnlineBoardScene);
    app.Application().Start(3);
    app.Advance(0.6);
    // This fake server seats nobody, so the board's notice of a failed join keeps coming back
    // over it as the walk's time runs: only the sizes are checked here.
    list.clear();
    for (const auto& path : SmallControls(app.Application().CurrentScene()->Root(), false)) list += path + "\n";
    EXPECT_TRUE(list.empty()) << "online board:\n" << list;
}

}  // namespace
}  // namespace tolvani
