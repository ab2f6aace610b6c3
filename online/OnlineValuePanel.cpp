/*
 * Fills, places and hides the row of value buttons above a token. Show fits the row on screen
 * twice, at once and again from a routine one frame later; Hide switches the panel off and clears
 * the flag that Shown reports.
 */
#include "online/OnlineValuePanel.h"

#include "board/BoardView.h"

namespace tolvani {

void OnlineValuePanel::Show(const std::vector<int>& values, const engine::Element* over,
                            const std::function<bool(int)>& usable, const std::function<void(int)>& choose) {
    shown_ = true;
    board_view::OfferValues(elements_.buttons, values, usable, choose);
    engine::Element* panel = elements_.panel;
    // Without a panel the buttons are still filled and shown_ stays true; only placing, raising
    // and adjusting are skipped.
    if (!panel) return;
    if (over) board_view::PlaceValuePanel(*panel, *over, elements_.raise);
    panel->SetActive(true);
    panel->SetAsLastSibling();
    AdjustValueContainerPopup();
    owner_.Routines().Start(AdjustNextFrame(), &owner_, "value panel");
}

void OnlineValuePanel::Hide() {
    shown_ = false;
    if (elements_.panel) elements_.panel->SetActive(false);
}

void OnlineValuePanel::AdjustValueContainerPopup() {
    board_view::AdjustValueContainerPopup(elements_.container, elements_.leftHandle, elements_.rightHandle,
                                          elements_.minScreenX, elements_.maxScreenX, {0, 0});
}

engine::Routine OnlineValuePanel::AdjustNextFrame() {
    co_await engine::NextFrame{};
    AdjustValueContainerPopup();
}

}  // namespace tolvani
