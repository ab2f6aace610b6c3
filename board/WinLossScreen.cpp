/*
 * Fills the win or the loss panel from what the caller passes in and switches that panel on. Both
 * entry points first clear or set the shared text lines, then return early on a win, so the
 * standings rows are touched only for a loss. Elements are checked for null before use, so a
 * screen built with only some of them still works. Instance follows whichever screen was enabled
 * last.
 */
#include "board/WinLossScreen.h"

namespace tolvani {

// Takes Instance only when it is free; OnEnable takes it over regardless.
WinLossScreen::WinLossScreen() {
    if (!Instance) Instance = this;
}

WinLossScreen::~WinLossScreen() {
    if (Instance == this) Instance = nullptr;
}

void WinLossScreen::OnEnable() { Instance = this; }

// Lets go only if it still holds Instance, so a screen enabled later is not dropped.
void WinLossScreen::OnDisable() {
    if (Instance == this) Instance = nullptr;
}

// Also shows the row, even one hidden just before. Without `withName` the row's name text stays as
// it was.
void WinLossScreen::FillRow(LosserUI& row, const PlayerUI& panel, bool withName) {
    if (row.Parent) row.Parent->SetActive(true);
    if (withName && row.txtName && panel.txtPlayerName) row.txtName->SetText(panel.txtPlayerName->text);
    if (row.ProfilePic && panel.ProfilePic) row.ProfilePic->sprite = panel.ProfilePic->sprite;
}

void WinLossScreen::ShowLocalWinnerLosser(const std::vector<int>& winners, int localSeat,
                                          const std::array<PlayerUI, 4>& seatPanels, int tableSize) {
    if (txtwinuseramount) txtwinuseramount->SetText("");
    if (txtwinroomcode) txtwinroomcode->SetText("");
    for (LosserUI& row : lossers)
        if (row.txtWinamount) row.txtWinamount->SetText("");

    auto validSeat = [](int seat) { return seat >= 0 && seat < 4; };
    // Only first place counts as a win: a local seat that finishes second gets the loss panel.
    if (!winners.empty() && winners.front() == localSeat) {
        if (WinUI) WinUI->SetActive(true);
        if (txtwinuserrank) txtwinuserrank->SetText(tableSize == 2 || tableSize == 3 ? "You are Winner" : "1st Winner");
        if (WinParticle) WinParticle->Play();
        return;
    }
    if (LossUI) LossUI->SetActive(true);
    if (txtlossroomcode) txtlossroomcode->SetText("");
    // Hides the middle rows first; the filling below brings back those it needs. At a table of
    // three with winners {2, 0} and local seat 1, row 1 returns for seat 0 and row 2 stays hidden.
    if (tableSize != 4) {
        for (std::size_t row : {std::size_t{1}, std::size_t{2}})
            if (row < lossers.size() && lossers[row].Parent) lossers[row].Parent->SetActive(false);
    }
    // The loss panel is already up here, so a short row list or a bad seat leaves it showing with
    // its rows unfilled.
    if (lossers.size() < 4 || !validSeat(localSeat)) return;
    if (winners.size() == 1) {
        if (validSeat(winners[0])) FillRow(lossers[0], seatPanels[winners[0]], true);
        FillRow(lossers[3], seatPanels[localSeat], true);
        return;
    }
    for (std::size_t k = 0; k < winners.size() && k < lossers.size(); ++k)
        if (validSeat(winners[k])) FillRow(lossers[k], seatPanels[winners[k]], true);
    // Written last, so the local seat takes the bottom row even if a fourth winner was put there.
    FillRow(lossers[3], seatPanels[localSeat], false);
}

void WinLossScreen::ShowLocalWinnerLosserOnline(const MatchResults& results, const std::array<engine::Image*, 4>& seatPictures) {
    if (txtwinuseramount) txtwinuseramount->SetText("");
    if (txtwinroomcode) txtwinroomcode->SetText(results.roomLine);
    for (LosserUI& row : lossers)
        if (row.txtWinamount) row.txtWinamount->SetText("");
    if (results.win) {
        if (WinUI) WinUI->SetActive(true);
        if (txtwinuserrank) txtwinuserrank->SetText(results.rankLine);
        if (txtwinuseramount) txtwinuseramount->SetText(results.amountLine);
        if (WinParticle) WinParticle->Play();
        return;
    }
    if (LossUI) LossUI->SetActive(true);
    if (txtlossroomcode) txtlossroomcode->SetText(results.roomLine);
    // Stops at the shorter list; screen rows beyond the results keep their earlier state.
    for (std::size_t k = 0; k < lossers.size() && k < results.rows.size(); ++k) {
        const ResultRow& shown = results.rows[k];
        LosserUI& row = lossers[k];
        if (row.Parent) row.Parent->SetActive(shown.shown);
        if (!shown.shown) continue;
        if (row.txtName) row.txtName->SetText(shown.name);
        if (row.txtWinamount) row.txtWinamount->SetText(shown.amount);
        // A seat outside 0..3 gives no picture, and the row then keeps the sprite it has.
        const engine::Image* picture = shown.seat >= 0 && shown.seat < 4 ? seatPictures[shown.seat] : nullptr;
        if (row.ProfilePic && picture) row.ProfilePic->sprite = picture->sprite;
    }
}

}  // namespace tolvani
