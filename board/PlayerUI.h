#pragma once
// A seat's panel beside the board, and the colour sets the panels and tokens take.

#include <array>
#include <string>

#include "engine/Elements.h"

namespace tolvani {

class PlayerUI {
public:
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
