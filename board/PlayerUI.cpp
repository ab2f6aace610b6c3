/*
 * Changes how one seat's panel looks during a match: hearts, timer pill, dice, roll history, badge
 * and particle burst. The methods work on element pointers filled in from outside and skip null
 * ones, so a panel may lack some parts. SetColors stores the dice pictures that StartRoll,
 * ShowDiceFace and ShowHistoryFace draw from, so it belongs before them.
 */
#include "board/PlayerUI.h"

#include <algorithm>

namespace tolvani {

// Hearts fill from slot 0: n = 2 gives on, on, off. Zero or less turns them all off.
void PlayerUI::SetLife(int n) {
    for (int i = 0; i < static_cast<int>(Health.size()); ++i)
        if (Health[i]) Health[i]->sprite = i < n ? HealthOn : HealthOff;
}

// The text is blanked before it is shown, so a figure from an earlier turn does not reappear.
void PlayerUI::showTimer() {
    if (!Timertext) return;
    Timertext->SetText("");
    Timertext->SetActive(true);
}

void PlayerUI::hideTimer() {
    if (Timertext) Timertext->SetActive(false);
}

// The running look is the starting value, and Idle and Hurry replace it.
void PlayerUI::ShowTimerLook(TimerLook look) {
    static constexpr engine::Color kIdleText = engine::Color::Rgb(0x8f8aa8);
    static constexpr engine::Color kHurryText = engine::Color::Rgb(0xff6b78);
    const char* pill = "board/timer_pill";
    engine::Color text = kRunningTimerText;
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

// This also returns the dice to its default picture, dropping a face on show. History pictures
// only take the tint.
void PlayerUI::SetColors(const PlayerColor& colors) {
    if (profileboard) profileboard->sprite = colors.PlayerBoard;
    DiceAni = colors.DiceAni;
    DiceVal = colors.DiceVal;
    DefaultDiceSprite = colors.DiceDefault;
    if (DiceImage) {
        DiceImage->sprite = colors.DiceDefault;
        DiceImage->color = colors.DiceTint;
    }
    for (engine::Image* history : imgDiceHistory)
        if (history) history->color = colors.DiceTint;
    if (txtPlayerName) txtPlayerName->color = colors.Playernamecolor;
}

// Faces are stored from index 0, so a 5 shows DiceVal[4]. A value outside 1 to 6 brings back the
// default picture.
void PlayerUI::ShowDiceFace(int value) {
    if (!DiceImage) return;
    DiceImage->sprite = value >= 1 && value <= 6 ? DiceVal[value - 1] : DefaultDiceSprite;
}

// A value outside 1 to 6 hides the slot; a slot out of range is ignored.
void PlayerUI::ShowHistoryFace(int slot, int value) {
    if (slot < 0 || slot >= static_cast<int>(imgDiceHistory.size()) || !imgDiceHistory[slot]) return;
    engine::Image& history = *imgDiceHistory[slot];
    const bool shown = value >= 1 && value <= 6;
    if (shown) history.sprite = DiceVal[value - 1];
    history.SetActive(shown);
}

void PlayerUI::HideHistory() {
    for (engine::Image* history : imgDiceHistory)
        if (history) history->SetActive(false);
}

void PlayerUI::ShowBadge(const std::string& sprite) {
    if (!LeftImage) return;
    LeftImage->sprite = sprite;
    // Back to full size, so a scale left over from earlier does not carry into this badge.
    LeftImage->scale = {1, 1};
    LeftImage->SetActive(true);
}

void PlayerUI::BurstHome() {
    if (!HomeParticle) return;
    HomeParticle->Burst(40);
    HomeParticle->Play();
}

void PlayerUI::StopHome() {
    if (HomeParticle) HomeParticle->Stop();
}

// Runs a punch and a picture change together and returns the handle of the picture change only.
// Its callback keeps `this` and a reference to the dice, so both must stay in place until it ends.
engine::TweenHandle PlayerUI::StartRoll(const engine::OwnedTweens& tweens, double punchSeconds, double frameSeconds,
                                        std::function<int()> pick) {
    if (!DiceImage) return {};
    engine::Image& dice = *DiceImage;
    dice.scale = {1, 1};
    tweens.PunchScale(dice, {1, 1}, punchSeconds, 1, 1);
    // Clamping keeps the index inside the six pictures: a pick of 7 uses index 5.
    auto face = [this, pick = std::move(pick)] { return DiceAni[std::clamp(pick(), 0, 5)]; };
    dice.sprite = face();
    // The first picture is already up, hence shown = 0. At t = 1 the product equals kRollFrames,
    // and min holds it on the last frame.
    return tweens.Custom(dice, kRollFrames * frameSeconds, [&dice, face, shown = 0](float t) mutable {
        // A late frame shows only the latest picture; what it skipped was never on screen.
        const int frame = std::min(kRollFrames - 1, static_cast<int>(t * kRollFrames));
        if (shown < frame) {
            shown = frame;
            dice.sprite = face();
        }
    });
}

// The four sets share the same dice pictures, and DiceTint tells them apart.
std::array<PlayerColor, 4> DefaultPlayerColors() {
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
        // Picture names count from 1, so index 0 holds "board/dice_roll_1".
        for (int v = 0; v < 6; ++v) set.DiceAni[v] = "board/dice_roll_" + std::to_string(v + 1);
        set.DiceDefault = "board/dice_idle";
        set.Playernamecolor = nameColors[c];
        set.DiceTint = tints[c];
    }
    return colors;
}

}  // namespace tolvani
