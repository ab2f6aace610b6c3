/*
 * Applies each change to a seat's panel or drawn tokens and records it in arrays of its own, which
 * answer Tappable, History and TimerText even where an element is null. Panels and records are
 * indexed by server seat, drawn tokens by the corner CornerOf gives. Apart from Tappable, methods
 * that index by seat do not check it, so callers must pass 0 to 3.
 */
#include "online/OnlineSeatsView.h"

#include "board/BoardRules.h"

namespace tolvani {

void OnlineSeatsView::ShowTokens(int seat, bool shown) {
    for (Player* token : cornerTokens_[CornerOf(seat)])
        if (token) token->SetActive(shown);
}

void OnlineSeatsView::ShowLife(int seat, int lives) { panels_[seat].SetLife(lives); }

void OnlineSeatsView::MakeInert(int seat) {
    for (int k = 0; k < 4; ++k) {
        tappable_[seat][k] = false;
        if (Player* token = cornerTokens_[CornerOf(seat)][k]) token->DeActiveMe();
    }
}

void OnlineSeatsView::MakeAllInert() {
    for (int seat = 0; seat < 4; ++seat) MakeInert(seat);
}

// Adds to what already glows: tokens outside the list keep their state, so call MakeInert first to
// narrow a choice. Token numbers out of range are skipped, and Watched withdraws an earlier
// permission to tap.
void OnlineSeatsView::Highlight(int seat, const std::vector<int>& tokens, Glow glow) {
    for (int k : tokens) {
        if (!rules::ValidToken(k)) continue;
        tappable_[seat][k] = glow == Glow::Tappable && seat == localSeat_;
        Player* token = cornerTokens_[CornerOf(seat)][k];
        if (!token) continue;
        if (tappable_[seat][k]) token->ActiveMe();
        else token->ActivetOfOther();
    }
}

bool OnlineSeatsView::Tappable(int seat, int token) const {
    return rules::ValidSeat(seat) && rules::ValidToken(token) && tappable_[seat][token];
}

void OnlineSeatsView::ShowOnlyDice(int seat) {
    const bool clickable = seat == localSeat_;
    for (int s = 0; s < 4; ++s) {
        engine::Button* dice = panels_[s].Dice;
        if (!dice) continue;
        dice->SetActive(s == seat);
        dice->interactable = s == seat && clickable;
    }
}

void OnlineSeatsView::ShowDiceFace(int seat, int value) { panels_[seat].ShowDiceFace(value); }

void OnlineSeatsView::ShowOnlyTimer(int seat) {
    for (int s = 0; s < 4; ++s) {
        if (panels_[s].Timertext) panels_[s].Timertext->SetActive(s == seat);
        if (s != seat) panels_[s].ShowTimerLook(PlayerUI::TimerLook::Idle);
        if (s == seat) SetTimerText(s, "");
    }
}

void OnlineSeatsView::SetTimerText(int seat, const std::string& text) {
    timerText_[seat] = text;
    if (panels_[seat].Timertext) panels_[seat].Timertext->text = text;
}

// With {6, 4} the first two slots show 6 and 4 and the third is hidden. Values after the third are
// ignored.
void OnlineSeatsView::ShowHistory(int seat, const std::vector<int>& queue) {
    for (std::size_t i = 0; i < 3; ++i) {
        const bool shown = i < queue.size();
        historyShown_[seat][i] = shown;
        if (shown) historyFace_[seat][i] = queue[i];
        panels_[seat].ShowHistoryFace(static_cast<int>(i), shown ? queue[i] : 0);
    }
}

void OnlineSeatsView::HideHistory(int seat) {
    // The old faces stay stored, but History and CloseForMe read a face only where its flag is
    // set.
    historyShown_[seat] = {};
    panels_[seat].HideHistory();
}

void OnlineSeatsView::HideAllHistory() {
    for (int seat = 0; seat < 4; ++seat) HideHistory(seat);
}

std::vector<int> OnlineSeatsView::History(int seat) const {
    std::vector<int> shown;
    for (int i = 0; i < 3; ++i)
        if (historyShown_[seat][i]) shown.push_back(historyFace_[seat][i]);
    return shown;
}

// Closes one slot per call and does not move the others up: with 6, 6, 4 shown, closing 6 leaves
// the second and third slots, and History returns {6, 4}.
bool OnlineSeatsView::CloseForMe(int value) {
    const int me = localSeat_;
    for (int i = 0; i < 3; ++i) {
        if (!historyShown_[me][i] || historyFace_[me][i] != value) continue;
        historyShown_[me][i] = false;
        if (panels_[me].imgDiceHistory[i]) panels_[me].imgDiceHistory[i]->SetActive(false);
        return true;
    }
    return false;
}

}  // namespace tolvani
