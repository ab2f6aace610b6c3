#pragma once
// The parts of a board scene that both boards show alike: the seat panels, the value panel with
// its placement above the tapped token, and the exit question. The scenes place them; the
// controllers keep the pointers under their own names.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "board/PlayerUI.h"
#include "engine/Elements.h"

namespace tolvani::board_view {

inline constexpr engine::Vec2 kSeatPanelSize{520, 240};
// Where the four seat panels sit, per screen corner (0 bottom-left, clockwise).
inline constexpr std::array<engine::Vec2, 4> kSeatCentres{{{-275, -680}, {-275, 680}, {275, 680}, {275, -680}}};
// 1 for the panels on the left (picture outside, dice inside), -1 for those on the right.
inline constexpr std::array<float, 4> kSeatMirrors{1, 1, -1, -1};

// One seat panel named "Panel<corner>" under `root`, showing `name`, three hearts and the idle
// timer pill; the dice is hidden and not tappable, with its roll cue attached.
PlayerUI BuildSeatPanel(engine::Element& root, int corner, const std::string& name);

struct ValuePanel {
    engine::Element* ValueSelectionPanel = nullptr;
    engine::Element* valueSelectionContainer = nullptr;
    engine::Element* leftHandle = nullptr;
    engine::Element* rightHandle = nullptr;
    std::array<engine::Button*, 3> dbuttons{};
    float minScreenX = 0;
    float maxScreenX = 0;
};

// The hidden value panel: a row of three value buttons (each with a "Label" text) and handles at
// the row's two ends.
ValuePanel BuildValuePanel(engine::Element& root);

// Builds the value panel into a board's manager (offline or online), which keeps its parts under
// the same names.
template <class Manager>
void BuildValuePanelInto(engine::Element& root, Manager& manager) {
    const ValuePanel panel = BuildValuePanel(root);
    manager.ValueSelectionPanel = panel.ValueSelectionPanel;
    manager.valueSelectionContainer = panel.valueSelectionContainer;
    manager.leftHandle = panel.leftHandle;
    manager.rightHandle = panel.rightHandle;
    manager.dbuttons = panel.dbuttons;
    manager.minScreenX = panel.minScreenX;
    manager.maxScreenX = panel.maxScreenX;
}

// One button per value, centred in the row, labelled with it, tappable where `usable` says so and
// calling `choose` with it; the buttons beyond the values are hidden.
void OfferValues(const std::array<engine::Button*, 3>& dbuttons, const std::vector<int>& values,
                 const std::function<bool(int)>& usable, const std::function<void(int)>& choose);

// Puts the panel `raise` above the token, before its row is kept on screen.
void PlaceValuePanel(engine::Element& panel, const engine::Element& token, float raise);
// The row at `rest` inside its panel, moved back inside minScreenX..maxScreenX where a handle is
// outside.
void AdjustValueContainerPopup(engine::Element* container, const engine::Element* leftHandle,
                               const engine::Element* rightHandle, float minScreenX, float maxScreenX,
                               engine::Vec2 rest);

struct ExitQuestion {
    engine::Element* ExitUI = nullptr;
    engine::Text* infoTxt = nullptr;
    engine::Element* textHeader = nullptr;
};

// The hidden exit question with its "Warning!" header, `text`, and Yes and No buttons.
ExitQuestion BuildExitQuestion(engine::Element& root, const std::string& text, std::function<void()> onYes,
                               std::function<void()> onNo);

// Builds the exit question into a board's manager: its warning text, Yes leaves the match and No
// closes the question.
template <class Manager>
void BuildExitQuestionInto(engine::Element& root, Manager& manager) {
    const ExitQuestion exit = BuildExitQuestion(
        root, manager.warningMessage, [&manager] { manager.Action_Exit_Yes(); }, [&manager] { manager.Action_Close_Exit(); });
    manager.ExitUI = exit.ExitUI;
    manager.infoTxt = exit.infoTxt;
    manager.textHeader = exit.textHeader;
}

// The badge pictures of ranks 1 to 4 and of a seat that left.
const std::array<std::string, 4>& WinnerSprites();
inline constexpr const char* kLeftSprite = "board/left_badge";

}  // namespace tolvani::board_view
