/*
 * Checks how elements and the canvas adapt to the shape of the screen. The fixture tests set a
 * screen size on the headless app, attach a behaviour to a fresh element, run frames and read back
 * the scale, position, rotation or match weight it left. The landscape test also reads positions
 * right after a resize, with no frame in between. The last test calls the canvas arithmetic
 * directly, without an app.
 */
#include "ui/LayoutFitting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/CanvasFit.h"
#include "tests/ui/UiTestApp.h"

namespace tolvani {
namespace {

class LayoutFittingTest : public testing::UiTest {
protected:
    engine::Element& Object() { return *app().CurrentScene()->Root().Add("Object"); }
};

TEST_F(LayoutFittingTest, CanvasResizeLowersTheMatchWeightOnlyOnScreensTwiceAsTallAsWide) {
    struct Case {
        int width, height;
        bool lowered;
    };
    // The limit is inclusive: 2000 / 1000 is exactly 2 and lowers the weight, while 1999 / 1000
    // stays just under it.
    const Case cases[] = {
        {540, 960, false}, {720, 1280, false}, {1080, 2400, true}, {1000, 2000, true}, {1000, 1999, false}, {1280, 720, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // A weight lowered to 0.35 by one case would otherwise carry over into the next.
        app().SetCanvasMatch(0.5f);
        app().SetScreenSize(c.width, c.height);
        Object().AddBehaviour<CanvasResize>();
        headless.RunFrame();
        EXPECT_FLOAT_EQ(app().CanvasMatch(), c.lowered ? 0.35f : 0.5f);
    }
}

TEST_F(LayoutFittingTest, ResizeMakesAUnitObjectFillTheView) {
    for (auto [width, height] : {std::pair{1080, 2400}, std::pair{1280, 720}}) {
        app().SetScreenSize(width, height);
        auto& object = Object();
        object.size = {1, 1};
        object.AddBehaviour<Resize>();
        headless.RunFrame();
        const engine::Vec2 canvas = app().Canvas().canvas;
        // The canvas has the screen's shape, so the unit object covers it exactly.
        EXPECT_NEAR(object.scale.x, canvas.x, 0.01f);
        EXPECT_NEAR(object.scale.y, canvas.y, 0.01f);
    }
}

TEST_F(LayoutFittingTest, RepositionXMovesAlongXByTheAspectRatioAfterAShortDelay) {
    app().SetScreenSize(1080, 2400);
    auto& moved = Object();
    moved.localPosition = {300, 40};
    auto* reposition = moved.AddBehaviour<RepositionX>();
    reposition->Reposition = true;
    reposition->Reference_Aspect = 0.5f;
    auto& kept = Object();
    kept.localPosition = {300, 40};
    kept.AddBehaviour<RepositionX>()->Reference_Aspect = 0.5f;
    const double startedAt = Now();
    headless.RunFrame();
    EXPECT_FLOAT_EQ(moved.localPosition.x, 300);
    // AdvanceTo counts from the test's start, so the starting time is converted first; the extra
    // 0.02 s carries the clock just past the delay.
    AdvanceTo(startedAt - start + RepositionX::kDelay + 0.02);
    // The screen's aspect is 1080 / 2400 = 0.45, and 300 at the reference aspect 0.5 is 600 per
    // unit of aspect, so x becomes 0.45 * 600 = 270.
    EXPECT_FLOAT_EQ(moved.localPosition.x, 0.45f * (300 / 0.5f));
    EXPECT_FLOAT_EQ(moved.localPosition.y, 40);
    EXPECT_FLOAT_EQ(kept.localPosition.x, 300);
}

TEST_F(LayoutFittingTest, RotateObjTurnsAtItsSpeedEveryFrame) {
    auto& spinner = Object();
    spinner.AddBehaviour<RotateObj>(-90.0f);
    headless.RunFrame();
    // The angle is taken after the first frame, so that only the half second that follows is
    // measured: -90 * 0.5 = -45.
    const float before = spinner.rotation;
    AdvanceTo(Now() - start + 0.5);
    EXPECT_NEAR(spinner.rotation - before, -45.0f, 0.01f);
}

TEST_F(LayoutFittingTest, LandscapeBoardGrowsTheBoardToTheHeightAndPutsTheSeatsBesideItUntilTheScreenTurnsBack) {
    app().SetScreenSize(540, 960);
    engine::Element& root = app().CurrentScene()->Root();
    auto* board = root.Add("Board");
    board->size = {1040, 1040};
    const engine::Vec2 corners[4] = {{-275, -680}, {-275, 680}, {275, 680}, {275, -680}};
    auto* layout = root.AddBehaviour<LandscapeBoard>();
    layout->board = board;
    std::vector<engine::Element*> seats;
    for (const engine::Vec2 corner : corners) {
        auto* seat = root.Add("Seat");
        seat->size = {520, 240};
        seat->localPosition = corner;
        seats.push_back(seat);
        layout->seats.push_back(seat);
    }
    headless.RunFrame();
    EXPECT_EQ(board->scale.x, 1) << "portrait keeps the built layout";
    EXPECT_EQ(seats[1]->localPosition, corners[1]);

    // A desktop window, wider than tall: nothing draws again before the layout has followed.
    app().SetScreenSize(1280, 720);
    const engine::Vec2 canvas = app().Canvas().canvas;
    const float grown = board->scale.x;
    EXPECT_NEAR(1040 * grown, canvas.y - 2 * LandscapeBoard::kBand, 1) << "the board uses the height";
    for (int i = 0; i < 4; ++i) {
        const engine::Vec2 at = seats[i]->WorldPosition();
        // Half the canvas plus half the grown board. Subtracting the half canvas again below
        // leaves half the board, and 260 is half a seat's width, so a seat's inner edge may touch
        // the board but not overlap it.
        const float boardEdge = canvas.x / 2 + 1040 * grown / 2;
        SCOPED_TRACE(i);
        // Beside the board on its own corner's side and end, and still on the canvas.
        EXPECT_EQ(at.x > canvas.x / 2, corners[i].x > 0);
        EXPECT_EQ(at.y > canvas.y / 2, corners[i].y > 0);
        EXPECT_GE(std::fabs(at.x - canvas.x / 2), boardEdge - canvas.x / 2 + 260);
        EXPECT_LE(std::fabs(at.x - canvas.x / 2) + 260, canvas.x / 2);
        // 120 is half a seat's height: the seat must not reach past the board's end, with half a
        // unit allowed for rounding.
        EXPECT_LE(std::fabs(at.y - canvas.y / 2) + 120, 1040 * grown / 2 + 0.5f);
    }

    app().SetScreenSize(540, 960);
    EXPECT_EQ(board->scale.x, 1) << "turned back, the built layout returns";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(seats[i]->localPosition, corners[i]);
}

TEST(CanvasFitTest, TheCanvasTakesTheScreensShapeAndNeverCutsTheReferenceLayout) {
    struct Case {
        float width, height, match;
        engine::Vec2 canvas;
    };
    // Dividing the screen by the smaller of width / 1080 and height / 1920 gives these canvases:
    // for 1280 x 720 that is 0.375, hence 3413.33 x 1920. The two 1080 x 2400 rows differ only in
    // match weight and expect the same canvas. A screen of no width gets the reference canvas.
    const Case cases[] = {
        {540, 960, 0.5f, {1080, 1920}},
        {720, 1280, 0.0f, {1080, 1920}},
        {1080, 2400, 0.5f, {1080, 2400}},
        {1080, 2400, 0.35f, {1080, 2400}},
        {1280, 720, 0.5f, {3413.33f, 1920}},
        {1080, 1600, 1.0f, {1296, 1920}},
        {0, 1920, 0.5f, {1080, 1920}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const engine::CanvasFit fit = engine::FitCanvas(c.width, c.height, c.match);
        EXPECT_NEAR(fit.canvas.x, c.canvas.x, 0.01f);
        EXPECT_NEAR(fit.canvas.y, c.canvas.y, 0.01f);
        EXPECT_GE(fit.canvas.x, engine::kReferenceWidth - 0.01f);
        EXPECT_GE(fit.canvas.y, engine::kReferenceHeight - 0.01f);
        // The fallback canvas for width 0 is still 1080 wide, so it is not expected to map back to
        // the screen's width.
        if (c.width > 0) {
            EXPECT_NEAR(fit.canvas.x * fit.scale, c.width, 0.01f);
        }
    }
}

}  // namespace
}  // namespace tolvani
