/*
 * Drives pointer, wheel and text input through a headless application and checks what the controls
 * make of it. Each fixture registers a scene whose callback stores pointers to the controls, then
 * starts it; tests queue input events, run a frame so that they are handled, and look at the
 * recorded clicks, edits, scroll offsets and values. Local positions are measured from the middle
 * of the canvas at (540, 960), with y pointing up, so a test turns one into a screen point by
 * adding it to that centre.
 */
#include <gtest/gtest.h>

#include "engine/headless/HeadlessApp.h"

using namespace tolvani::engine;

namespace {

// The scene is built before Start returns, so tests may use the control pointers straight after
// SetUp. The handlers write into the fixture's own clicks and ended, which is how a test sees what
// was notified.
class Screen : public ::testing::Test {
protected:
    void SetUp() override {
        app.Application().RegisterScene(0, [this](Scene& scene) {
            button = scene.Root().Add<Button>("btnPlay");
            button->size = {300, 120};
            button->localPosition = {0, 500};
            button->AddListener([this] { ++clicks; });
            // Added after the button and stretched over the whole canvas, the cover lies above the
            // button and takes its taps whenever it is active. It starts hidden so that other
            // tests can reach the controls.
            cover = scene.Root().Add<Image>("Cover");
            cover->Stretch();
            cover->raycastTarget = true;
            cover->SetActive(false);
            field = scene.Root().Add<InputField>("inpName");
            field->size = {600, 120};
            field->localPosition = {0, 0};
            field->onEndEdit.push_back([this](const std::string& text) { ended.push_back(text); });
            dropdown = scene.Root().Add<Dropdown>("ddMethod");
            dropdown->size = {600, 110};
            dropdown->localPosition = {0, -300};
            dropdown->options = {"Bank", "Paytm", "UPI"};
            list = scene.Root().Add<ScrollList>("List");
            list->size = {800, 400};
            list->localPosition = {0, -700};
            // Six rows of 150 make at least 900 units of content in a view of 400, so there is
            // something to scroll. They share one name on purpose: the automation test needs a
            // name that is not unique.
            for (int i = 0; i < 6; ++i) list->Content()->Add<Image>("Row")->size = {780, 150};
            list->LayoutItems();
        });
        app.Application().Start(0);
    }
    // The whole gesture is queued first and handled within a single frame. The move goes halfway
    // to the release point, so equal points give a tap and distant ones a drag.
    void Press(Vec2 at, Vec2 release) {
        app.Application().QueueInput({InputEvent::Type::PointerDown, at});
        app.Application().QueueInput({InputEvent::Type::PointerMove, Lerp(at, release, 0.5f)});
        app.Application().QueueInput({InputEvent::Type::PointerUp, release});
        app.RunFrame();
    }
    const Vec2 center{540, 960};
    HeadlessApp app;
    Button* button = nullptr;
    Image* cover = nullptr;
    InputField* field = nullptr;
    Dropdown* dropdown = nullptr;
    ScrollList* list = nullptr;
    int clicks = 0;
    std::vector<std::string> ended;
};

}  // namespace

TEST_F(Screen, ATapClicksOnlyWhenItEndsOnTheButtonAndNothingCoversIt) {
    // The button covers y 1400 to 1520 around this point, so a release 300 higher, at 1760, is
    // well outside it.
    const Vec2 at = center + Vec2{0, 500};
    Press(at, at);
    EXPECT_EQ(clicks, 1);
    Press(at, at + Vec2{0, 300});  // released elsewhere
    EXPECT_EQ(clicks, 1);
    cover->SetActive(true);
    Press(at, at);
    EXPECT_EQ(clicks, 1);
    cover->SetActive(false);
    button->interactable = false;
    Press(at, at);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Screen, AutomationTapsAreRefusedForHiddenOrDisabledElements) {
    // Tap returns an empty string on success and otherwise a message saying why it refused.
    EXPECT_EQ(app.Tap("btnPlay"), "");
    EXPECT_EQ(clicks, 1);
    button->interactable = false;
    EXPECT_NE(app.Tap("btnPlay").find("not interactable"), std::string::npos);
    button->interactable = true;
    button->SetActive(false);
    EXPECT_NE(app.Tap("btnPlay").find("hidden"), std::string::npos);
    EXPECT_NE(app.Tap("nothing").find("no element"), std::string::npos);
    EXPECT_NE(app.Tap("Row").find("not unique"), std::string::npos);
    // None of the refused taps reached the button's handler.
    EXPECT_EQ(clicks, 1);
}

TEST_F(Screen, TypingEditsTheFocusedFieldAndTappingElsewhereEndsTheEdit) {
    Press(center, center);
    InputEvent typed{InputEvent::Type::TextInput};
    typed.text = "Asha";
    app.Application().QueueInput(typed);
    // This vowel sign is a single code point of several bytes that combines with the letter before
    // it. Backspace must remove just that code point, leaving the whole of Asha.
    typed.text = "ा";
    app.Application().QueueInput(typed);
    app.Application().QueueInput({InputEvent::Type::Backspace});
    app.RunFrame();
    EXPECT_EQ(field->TextValue(), "Asha");
    // Typing and deleting do not report an end of edit; only the tap on empty space below does.
    EXPECT_TRUE(ended.empty());
    Press({100, 1800}, {100, 1800});
    EXPECT_EQ(ended, (std::vector<std::string>{"Asha"}));
    EXPECT_FALSE(field->Editing());
}

TEST_F(Screen, ADropdownOpensAPopUpAndATapChoosesAnEntry) {
    const Vec2 at = center + Vec2{0, -300};
    Press(at, at);
    EXPECT_TRUE(dropdown->expanded);
    // The entry's place is asked for while the pop-up is open, and the second press needs a frame
    // of its own after the one that opened it.
    const Rect entry = app.Application().Events().DropdownEntryRect(*dropdown, 2);
    Press(entry.Center(), entry.Center());
    EXPECT_FALSE(dropdown->expanded);
    EXPECT_EQ(dropdown->Value(), 2);
}

TEST_F(Screen, DraggingAListScrollsItInsteadOfTapping) {
    const Vec2 at = center + Vec2{0, -700};
    app.Application().QueueInput({InputEvent::Type::PointerDown, at});
    app.Application().QueueInput({InputEvent::Type::PointerMove, at + Vec2{0, 40}});
    app.Application().QueueInput({InputEvent::Type::PointerMove, at + Vec2{0, 140}});
    app.Application().QueueInput({InputEvent::Type::PointerUp, at + Vec2{0, 140}});
    app.RunFrame();
    // Dragging up moves towards the end of the list. The bound is lower than the 140 units
    // travelled, so the test does not demand that every unit of the drag scrolls.
    EXPECT_GT(list->Offset(), 90);
    InputEvent wheel{InputEvent::Type::Wheel, at};
    // A positive amount scrolls back towards the start, and one this large shows that the offset
    // stops at 0.
    wheel.amount = 1000;
    app.Application().QueueInput(wheel);
    app.RunFrame();
    EXPECT_EQ(list->Offset(), 0);
}

// Two small buttons side by side, 40 units apart, above a plain background.
class SmallControls : public ::testing::Test {
protected:
    void SetUp() override {
        app.Application().RegisterScene(0, [this](Scene& scene) {
            auto* background = scene.Root().Add<Image>("Background");
            background->Stretch();
            background->raycastTarget = true;
            for (int i = 0; i < 2; ++i) {
                Button* small = scene.Root().Add<Button>(i == 0 ? "btnLeft" : "btnRight");
                small->size = {80, 60};
                // With a width of 80, the left button covers x -100 to -20 and the right one 20 to
                // 100, which leaves the gap of 40 between them.
                small->localPosition = {i == 0 ? -60.0f : 60.0f, 0};
                small->AddListener([this, i] { taps.push_back(i); });
                buttons[i] = small;
            }
            popup = scene.Root().Add<Image>("Popup");
            popup->size = {300, 300};
            popup->localPosition = {0, -400};
            // As a raycast target the pop-up takes taps that land on it, so it stays hidden until
            // a test places it.
            popup->raycastTarget = true;
            popup->SetActive(false);
        });
        app.Application().Start(0);
        app.RunFrame();
    }
    void TapAt(Vec2 offset) {
        const Vec2 at = Vec2{540, 960} + offset;
        app.Application().QueueInput({InputEvent::Type::PointerDown, at});
        app.Application().QueueInput({InputEvent::Type::PointerUp, at});
        app.RunFrame();
    }
    HeadlessApp app;
    Button* buttons[2] = {};
    Image* popup = nullptr;
    std::vector<int> taps;
};

TEST_F(SmallControls, ASmallControlTakesTapsUpToTheMinimumTouchTarget) {
    const Rect target = EventSystem::TouchTarget(*buttons[0]);
    EXPECT_FLOAT_EQ(target.Size().x, EventSystem::kMinimumTouchTarget);
    EXPECT_FLOAT_EQ(target.Size().y, EventSystem::kMinimumTouchTarget);
    struct Case {
        Vec2 offset;
        std::vector<int> taps;
        const char* why;
    };
    // Offsets are from the canvas centre; the left button is centred on (-60, 0) and is 80 by 60.
    // The point (-60, 65) is 35 above its top edge yet still counts, while 75 does not. At (-10,
    // 0) the left button's edge is 10 away and the right one's 30, so the left one wins.
    const Case cases[] = {
        {{-60, 0}, {0}, "on the left button"},
        {{-60, 65}, {0}, "above it, inside its touch target"},
        {{-130, -40}, {0}, "beside it, inside its touch target"},
        {{-60, 75}, {}, "beyond the touch target"},
        {{-10, 0}, {0}, "in the gap, nearer the left button"},
        {{10, 0}, {1}, "in the gap, nearer the right button"},
        {{25, 0}, {1}, "on the right button, though inside the left one's margin"},
    };
    for (const auto& c : cases) {
        // The fixture lives through the whole loop, so taps of the previous case must be cleared.
        taps.clear();
        TapAt(c.offset);
        EXPECT_EQ(taps, c.taps) << c.why;
    }
}

TEST_F(SmallControls, TheMarginNeverReachesUnderSomethingDrawnAboveTheControl) {
    // A card drawn above, whose edge lies in the left button's margin.
    popup->SetActive(true);
    // Being 300 tall, the card reaches from y -20 to 280 and the tap at 65 lands on it. Without
    // the card the same tap goes to the left button.
    popup->localPosition = {-60, 130};
    app.RunFrame();
    TapAt({-60, 65});
    EXPECT_TRUE(taps.empty()) << "the tap is on the card";
    // Covered where it is drawn, a control takes no tap in its margin either.
    popup->localPosition = {-60, 0};
    // The card now overlaps the button by 5 on each side and its top is at y 35. The tap at 45
    // misses the card and lies in the button's margin, yet the button may not take it because it
    // is itself covered.
    popup->size = {90, 70};
    app.RunFrame();
    TapAt({-60, 45});
    EXPECT_TRUE(taps.empty());
    // Hidden or scaled to nothing, it takes none.
    popup->SetActive(false);
    buttons[0]->scale = {0, 0};
    app.RunFrame();
    // This point is 160 from the right button's centre, too far for that button to take the tap
    // instead.
    TapAt({-100, 0});
    EXPECT_TRUE(taps.empty());
}

TEST_F(Screen, ADropdownPopUpOpensWhereItFitsOnTheScreen) {
    dropdown->options = {"20", "50", "100", "200", "500", "1000", "2500", "5000", "10000", "25000", "50000"};
    EventSystem& events = app.Application().Events();
    // Height of the pop-up when all eleven entries are shown without scrolling.
    const float full = 11 * EventSystem::kDropdownEntryHeight;
    struct Case {
        float y;  // the drop-down's place from the middle of the screen
        bool opensUp;
        float height;
    };
    // The field is 110 tall. At 700 its bottom edge is at y 1605, leaving ample room below; at
    // -800 it is at 105, so the list goes above. In the middle there are 905 units on either side,
    // too few for eleven rows, and the list opens downwards with eight.
    const Case cases[] = {
        {700, false, full},  // room below for every entry
        {-800, true, full},  // near the bottom: above it
        {0, false, 8 * EventSystem::kDropdownEntryHeight},  // room for neither: eight rows below, scrolling
    };
    for (const auto& c : cases) {
        dropdown->localPosition = {0, c.y};
        app.RunFrame();
        ASSERT_EQ(app.Tap("ddMethod"), "");
        const Rect popup = events.DropdownPopupRect(*dropdown);
        // Half the size on either side of the position gives the field's rect because its pivot is
        // its centre and nothing scales it.
        const Rect field{dropdown->WorldPosition() - dropdown->size * 0.5f, dropdown->WorldPosition() + dropdown->size * 0.5f};
        EXPECT_FLOAT_EQ(popup.Size().y, c.height) << c.y;
        EXPECT_GE(popup.min.y, 0) << c.y;
        EXPECT_LE(popup.max.y, app.Application().Canvas().canvas.y) << c.y;
        // The pop-up touches the field: its bottom edge meets the field's top when it opens
        // upwards, and its top edge meets the field's bottom otherwise.
        EXPECT_FLOAT_EQ(c.opensUp ? popup.min.y : popup.max.y, c.opensUp ? field.max.y : field.min.y) << c.y;
        // The next case's tap has to find the drop-down closed in order to open it.
        events.CloseDropdown();
    }
}

TEST_F(Screen, ALongDropdownListScrollsAndATapChoosesTheEntryUnderIt) {
    dropdown->options = {"20", "50", "100", "200", "500", "1000", "2500", "5000", "10000", "25000", "50000"};
    dropdown->localPosition = {0, 0};
    app.RunFrame();
    EventSystem& events = app.Application().Events();
    const Vec2 at = center;
    Press(at, at);
    ASSERT_TRUE(dropdown->expanded);
    const Rect popup = events.DropdownPopupRect(*dropdown);
    const Rect last = events.DropdownEntryRect(*dropdown, 10);
    // Entries run downwards from the top of the pop-up and only the first eight fit, so entry 10
    // starts below the bottom edge.
    EXPECT_LT(last.max.y, popup.min.y) << "the last entry starts out of view";

    // A drag scrolls the entries and chooses nothing; the list stops at its end.
    const Vec2 inside = popup.Center();
    // The release falls above the pop-up, but since this is a drag it neither closes the list nor
    // picks an entry.
    Press(inside, inside + Vec2{0, 1000});
    EXPECT_TRUE(dropdown->expanded);
    EXPECT_EQ(dropdown->Value(), 0);
    // Eleven entries less the eight in view leave three rows to scroll, and the drag of 1000 is
    // held to that.
    EXPECT_FLOAT_EQ(events.DropdownScroll(), 3 * EventSystem::kDropdownEntryHeight);
    const Rect shown = events.DropdownEntryRect(*dropdown, 10);
    EXPECT_FLOAT_EQ(shown.min.y, popup.min.y) << "the last entry ends the view";

    // A tap chooses the entry under the finger, as scrolled.
    Press(shown.Center(), shown.Center());
    EXPECT_FALSE(dropdown->expanded);
    // Index 10 shows that the tap took the scroll into account; unscrolled, the same point would
    // belong to entry 7.
    EXPECT_EQ(dropdown->Value(), 10);

    // Opened again, the chosen entry is in view; the wheel scrolls back to the start.
    Press(at, at);
    const Rect chosen = events.DropdownEntryRect(*dropdown, 10);
    // Unscrolled, entry 10 would be below the view, so opening must itself scroll to the current
    // value.
    EXPECT_GE(chosen.min.y, popup.min.y);
    InputEvent wheel{InputEvent::Type::Wheel, popup.Center()};
    wheel.amount = 5000;
    app.Application().QueueInput(wheel);
    app.RunFrame();
    EXPECT_EQ(events.DropdownScroll(), 0);
    // A tap outside closes it and chooses nothing.
    Press(center + Vec2{0, 800}, center + Vec2{0, 800});
    EXPECT_FALSE(dropdown->expanded);
    // The value chosen earlier survives both the wheel and the tap outside.
    EXPECT_EQ(dropdown->Value(), 10);
}
