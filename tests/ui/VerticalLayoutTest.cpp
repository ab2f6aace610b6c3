/*
 * Checks that the layout centres its active rows as one block around a given height, skips hidden
 * rows and keeps each row's x. Rows are created under a card, handed to the behaviour with a
 * centre and a gap, and read back after a frame has run.
 */
#include "ui/VerticalLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/UiTestApp.h"

namespace tolvani {
namespace {

class VerticalLayoutTest : public testing::UiTest {};

TEST_F(VerticalLayoutTest, ShownItemsStackAroundTheCentreAndHiddenOnesLeaveNoGap) {
    // A row's y is its middle. Four rows take 4 * 100 + 3 * 20 = 460, so the block's top is -50 +
    // 230 = 180, the first row sits at 180 - 50 = 130, and each next one is 120 lower.
    struct Case {
        std::vector<bool> shown;
        std::vector<float> y;  // of the shown items, top first
    };
    // Rows 100 high, 20 apart, centred on -50.
    const Case cases[] = {
        {{true, true, true, true}, {130, 10, -110, -230}},
        {{true, false, false, true}, {10, -110}},
        {{false, true, false, false}, {-50}},
        {{false, false, false, false}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.shown));
        engine::Element* card = app().CurrentScene()->Root().Add("Card");
        std::vector<engine::Weak<engine::Element>> rows;
        for (int i = 0; i < 4; ++i) {
            engine::Element* row = card->Add("Row" + std::to_string(i));
            row->size = {600, 100};
            // The layout must overwrite 999 and leave 25 alone.
            row->localPosition = {25, 999};
            row->SetActive(c.shown[i]);
            rows.push_back(row);
        }
        card->AddBehaviour<VerticalLayout>(rows, -50.0f, 20.0f);
        headless.RunFrame();
        std::vector<float> placed;
        for (auto& row : rows)
            if (row->Active()) {
                placed.push_back(row->localPosition.y);
                EXPECT_FLOAT_EQ(row->localPosition.x, 25);
            }
        EXPECT_EQ(placed, c.y);
        card->Destroy();
        headless.RunFrame();
    }
}

TEST_F(VerticalLayoutTest, ARowHiddenLaterClosesItsGapOnTheNextFrame) {
    engine::Element* card = app().CurrentScene()->Root().Add("Card");
    std::vector<engine::Weak<engine::Element>> rows;
    for (int i = 0; i < 3; ++i) {
        engine::Element* row = card->Add("Row" + std::to_string(i));
        row->size = {600, 100};
        rows.push_back(row);
    }
    card->AddBehaviour<VerticalLayout>(rows, 0.0f, 0.0f);
    headless.RunFrame();
    // Three rows without a gap are 300 high around 0, so their middles are 100, 0 and -100. Hiding
    // the middle one leaves 200, which gives 50 and -50.
    EXPECT_FLOAT_EQ(rows[2]->localPosition.y, -100);
    rows[1]->SetActive(false);
    headless.RunFrame();
    EXPECT_FLOAT_EQ(rows[0]->localPosition.y, 50);
    EXPECT_FLOAT_EQ(rows[2]->localPosition.y, -50);
}

}  // namespace
}  // namespace tolvani
