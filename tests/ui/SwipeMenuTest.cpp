/*
 * Drives a three-card pager through its next and previous actions and checks where the cards end
 * up, which buttons take taps, which dot is lit and when the tap sound plays. The fixture builds
 * the pager by hand in the title scene, wires marks, cards, dots and buttons into the behaviour's
 * fields, and runs a frame. The tests then call the actions directly and move time on, so that a
 * slide has ended before final positions are read.
 */
#include "ui/SwipeMenu.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/Routine.h"
#include "services/SoundManager.h"
#include "tests/ui/UiTestApp.h"

namespace tolvani {
namespace {

class SwipeMenuTest : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        sound.emplace(headless.Audio(), soundRunner, headless.Store());
        auto& root = app().CurrentScene()->Root();
        auto* pager = root.Add("Pager");
        menu = pager->AddBehaviour<SwipeMenu>();
        const float points[] = {-1080, 0, 1080};
        engine::Element* marks[3];
        for (int i = 0; i < 3; ++i) {
            marks[i] = pager->Add("Pos" + std::to_string(i));
            marks[i]->localPosition = {points[i], 0};
        }
        menu->PosLeft = marks[0];
        menu->PosCenter = marks[1];
        menu->PosRight = marks[2];
        for (int i = 0; i < 3; ++i) {
            auto* card = pager->Add("Card" + std::to_string(i));
            // Card 0 starts on the centre mark at 0, the other two on the right mark at 1080, from
            // where paging forward brings them in.
            card->localPosition = {i == 0 ? 0.0f : 1080.0f, 0};
            menu->Cards.push_back(card);
            menu->Dots.push_back(pager->Add<engine::Image>("Dot" + std::to_string(i)));
        }
        menu->PrvButton = pager->Add<engine::Button>("Prv");
        menu->NextButton = pager->Add<engine::Button>("Next");
        menu->spriteEnable = "on";
        menu->spriteDisable = "off";
        menu->SpriteActiveDots = "dot_active";
        menu->SpriteDeactiveDots = "dot";
        // The behaviour gets its first frame only after its fields are set; from here on the tests
        // expect card 0 to be current.
        headless.RunFrame();
    }

    // The controls as a player sees them: which buttons take taps, and which dot is lit.
    void ExpectControls(int card) {
        SCOPED_TRACE("card " + std::to_string(card));
        EXPECT_EQ(menu->currentIndex1, card);
        // Card 0 leaves just "next" enabled, card 2 just "previous", and card 1 both.
        EXPECT_EQ(menu->PrvButton->interactable, card > 0);
        EXPECT_EQ(menu->PrvButton->sprite, card > 0 ? "on" : "off");
        EXPECT_EQ(menu->NextButton->interactable, card < 2);
        EXPECT_EQ(menu->NextButton->sprite, card < 2 ? "on" : "off");
        for (int i = 0; i < 3; ++i) EXPECT_EQ(menu->Dots[i]->sprite, i == card ? "dot_active" : "dot") << "dot " << i;
    }

    // Declared before the sound manager, which is built with it, so that it is destroyed after the
    // manager.
    engine::RoutineRunner soundRunner;
    std::optional<SoundManager> sound;
    SwipeMenu* menu = nullptr;
};

TEST_F(SwipeMenuTest, PagesWithinTheCardsAndStopsAtTheEnds) {
    ExpectControls(0);
    struct Step {
        const char* action;
        int card;
        bool slides;
    };
    const Step steps[] = {
        {"prev", 0, false}, {"next", 1, true}, {"next", 2, true}, {"next", 2, false},
        {"prev", 1, true},  {"prev", 0, true}, {"prev", 0, false},
    };
    // Counted from the fixture's creation, because AdvanceTo takes a total and not a step. Adding
    // the slide time plus 0.1 per step lets one slide finish before the next action.
    double at = 0.1;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.action) + " to " + std::to_string(step.card));
        const int before = menu->currentIndex1;
        const int taps = Recorded("sound", "PlayTapSound");
        std::string(step.action) == "next" ? menu->Action_Next() : menu->Action_Prv();
        ExpectControls(step.card);
        // A press at either end changes no card and makes no sound.
        EXPECT_EQ(Recorded("sound", "PlayTapSound"), taps + (step.slides ? 1 : 0));
        at += SwipeMenu::kSlideDuration + 0.1;
        AdvanceTo(at);
        // Also checked after a press that pages nowhere: the current card must still be in the
        // centre.
        EXPECT_FLOAT_EQ(menu->Cards[step.card]->WorldPosition().x, menu->PosCenter->WorldPosition().x);
        if (step.slides) {
            // The card that left went out on the side it was paged towards.
            const bool forward = step.card > before;
            EXPECT_FLOAT_EQ(menu->Cards[before]->WorldPosition().x,
                            (forward ? menu->PosLeft : menu->PosRight)->WorldPosition().x);
        }
    }
}

TEST_F(SwipeMenuTest, TheArrivingCardStartsOnTheFarSideAndSlidesInOverHalfASecond) {
    // Card 1 is moved off the right mark, so the action cannot rely on where the card was left.
    menu->Cards[1]->localPosition = {300, 0};
    menu->Action_Next();
    const float center = menu->PosCenter->WorldPosition().x;
    const float right = menu->PosRight->WorldPosition().x;
    AdvanceTo(0.25);
    const float midway = menu->Cards[1]->WorldPosition().x;
    // Halfway through the time the card is strictly between the marks, so it neither waits nor
    // jumps straight to the centre.
    EXPECT_GT(midway, center);
    EXPECT_LT(midway, right);
    AdvanceTo(0.55);
    EXPECT_FLOAT_EQ(menu->Cards[1]->WorldPosition().x, center);
}

}  // namespace
}  // namespace tolvani
