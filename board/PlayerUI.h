#pragma once
// A seat's panel beside the board, and the colour sets the panels and tokens take. Both board
// scenes show their seats through it: the picture, the name in the seat's colour, the hearts,
// the dice with its punch and rolling pictures, the dice history, the timer pill and the badges.

#include <array>
#include <functional>
#include <string>

#include "engine/Elements.h"
#include "engine/Tween.h"

namespace tolvani {

struct PlayerColor;

class PlayerUI {
public:
    // The timer text's colour while a turn runs (the scenes' `TimerColor`).
    static constexpr engine::Color kRunningTimerText = engine::Color::Rgb(0xffffff);
    static constexpr engine::Color kTimedOutText = engine::Color::Rgb(0xff0000);
    // How long the dice shows each rolling picture, and how many it shows in a roll.
    static constexpr int kRollFrames = 15;

    engine::Element* Parent = nullptr;
    engine::Image* profilebg = nullptr;
    engine::Image* profilering = nullptr;
    engine::Image* Scorebg = nullptr;
    engine::Image* ProfilePic = nullptr;
    engine::Image* profileboard = nullptr;
    engine::Text* Timertext = nullptr;
    std::array<engine::Image*, 3> Health{};
    std::string HealthOn = "board/heart_on";
    std::string HealthOff = "board/heart_off";
    std::array<std::string, 6> DiceVal{"1", "2", "3", "4", "5", "6"};
    std::array<std::string, 6> DiceAni{};
    engine::Image* DiceImage = nullptr;
    // The same element as DiceImage: the seat's dice button.
    engine::Button* Dice = nullptr;
    std::string DefaultDiceSprite;
    engine::Text* txtPlayerName = nullptr;
    engine::Image* LeftImage = nullptr;
    std::array<engine::Image*, 3> imgDiceHistory{};
    engine::ParticleEffect* HomeParticle = nullptr;

    // Lives 0..n-1 kept, the rest lost; n of 0 or less shows none kept.
    void SetLife(int n);
    void showTimer();
    void hideTimer();

    // How the timer pill reads: idle for every seat but the one in play, running for it, and a
    // warning once its time is nearly out. The text is left as it is.
    enum class TimerLook { Idle, Running, Hurry };
    void ShowTimerLook(TimerLook look);

    // The colour's pictures on the frame, dice and history, and its colour on the name.
    void SetColors(const PlayerColor& colors);
    // The dice shows the face of `value` (1..6), or its default face for anything else.
    void ShowDiceFace(int value);
    // History slot `slot` shows the face of `value`, or is hidden for a value of 0.
    void ShowHistoryFace(int slot, int value);
    void HideHistory();
    // The winner's or left badge over the picture, at full size.
    void ShowBadge(const std::string& sprite);
    void BurstHome();
    void StopHome();

    // The roll as the players see it: the dice punches from scale 1 for `punchSeconds`, and shows
    // kRollFrames of the colour's rolling pictures, each for `frameSeconds`, chosen by `pick`
    // (0..5). Returns the tween of the pictures; the caller shows the rolled face when it ends.
    engine::TweenHandle StartRoll(const engine::OwnedTweens& tweens, double punchSeconds, double frameSeconds,
                                  std::function<int()> pick);
};

// One colour's pictures (colour index 0 green, 1 yellow, 2 blue, 3 red).
struct PlayerColor {
    std::string PlayerCoucki;  // the token picture
    std::string PlayerBG;
    std::string PlayerTimerBg;
    std::string PlayerRing;
    std::string PlayerBoard;
    std::array<std::string, 6> DiceVal{"1", "2", "3", "4", "5", "6"};
    std::array<std::string, 6> DiceAni{};
    std::string DiceDefault;
    engine::Color Playernamecolor;
    // The dice faces are white pictures tinted with this.
    engine::Color DiceTint;
};

// The four token pictures of one seat.
struct PlayerImage {
    std::array<engine::Image*, 4> image{};
};

// The four colour sets of the game, in colour order.
std::array<PlayerColor, 4> DefaultPlayerColors();

}  // namespace tolvani
