/*
 * Turns lives, timer states and colour indexes into picture names and text colours. A panel may be
 * partly filled, since the methods here skip null elements. showTimer and hideTimer decide whether
 * the timer text is seen, while ShowTimerLook changes only its colour and the pill, so the two can
 * be called independently.
 */
#include "board/PlayerUI.h"

namespace tolvani {

// With n = 2, hearts 0 and 1 are on and heart 2 is off; an n above 3 simply turns them all on.
void PlayerUI::SetLife(int n) {
    for (int i = 0; i < static_cast<int>(Health.size()); ++i)
        if (Health[i]) Health[i]->sprite = i < n ? HealthOn : HealthOff;
}

void PlayerUI::showTimer() {
    if (!Timertext) return;
    // Cleared before it is shown, so the text of an earlier turn does not reappear.
    Timertext->SetText("");
    Timertext->SetActive(true);
}

void PlayerUI::hideTimer() {
    if (Timertext) Timertext->SetActive(false);
}

void PlayerUI::ShowTimerLook(TimerLook look) {
    static constexpr engine::Color kIdleText = engine::Color::Rgb(0x8f8aa8);
    static constexpr engine::Color kRunningText = engine::Color::Rgb(0xffffff);
    static constexpr engine::Color kHurryText = engine::Color::Rgb(0xff6b78);
    const char* pill = "board/timer_pill";
    engine::Color text = kRunningText;
    if (look == TimerLook::Idle) {
        pill = "board/timer_pill_idle";
        text = kIdleText;
    } else if (look == TimerLook::Hurry) {
        pill = "board/timer_pill_hurry";
        text = kHurryText;
    }
    // Every turn sets all four pills; most keep their look.
    if (Scorebg && Scorebg->sprite != pill) Scorebg->sprite = pill;
    if (Timertext) Timertext->color = text;
}

std::array<PlayerColor, 4> DefaultPlayerColors() {
    // The three arrays are read with the same index, so a reordered colour must move in all of
    // them.
    const char* names[4] = {"green", "yellow", "blue", "red"};
    const engine::Color nameColors[4] = {engine::Color::Rgb(0x1b8a3a), engine::Color::Rgb(0xc79100),
                                         engine::Color::Rgb(0x1565c0), engine::Color::Rgb(0xc62828)};
    const engine::Color tints[4] = {engine::Color::Rgb(0xc8f2d0), engine::Color::Rgb(0xfff0b0),
                                    engine::Color::Rgb(0xcfe3ff), engine::Color::Rgb(0xffd0cc)};
    std::array<PlayerColor, 4> colors;
    for (int c = 0; c < 4; ++c) {
        PlayerColor& set = colors[c];
        const std::string name = names[c];
        set.PlayerCoucki = "board/token_" + name;
        set.PlayerBG = "board/panel_" + name;
        set.PlayerTimerBg = "board/timer_" + name;
        set.PlayerRing = "board/ring_" + name;
        set.PlayerBoard = "board/seat_" + name;
        // Picture names count from 1 and the array from 0: face 6 is DiceAni[5]. The names carry
        // no colour, so the sets share these pictures and differ by DiceTint.
        for (int v = 0; v < 6; ++v) set.DiceAni[v] = "board/dice_roll_" + std::to_string(v + 1);
        set.DiceDefault = "board/dice_idle";
        set.Playernamecolor = nameColors[c];
        set.DiceTint = tints[c];
    }
    return colors;
}

}  // namespace tolvani
