/*
 * Switches a token between home, tappable and highlighted by changing its element settings and
 * tweens. Created must run first, because SetMeAsStart and SendHome restore the spot and home
 * element it records. ActiveMe and DeActiveMe change tapping and highlight together, while the
 * other calls change just one of the two. Tweens come from the owning scene; without one, going
 * home sets the position at once.
 */
#include "board/Player.h"

#include <cmath>

#include "board/BoardRules.h"
#include "engine/Scene.h"

namespace tolvani {

namespace {
// The highlight is one long tween that swings the scale; DeActiveMe kills it.
constexpr double kHighlightSeconds = 3600;
constexpr float kHighlightSwing = 0.12f;
constexpr double kHighlightPeriod = 0.8;
}  // namespace

Player::Player(std::string name) : engine::Button(std::move(name)) {
    // Tokens are tappable only while they may move; the rest of the time they look the same.
    disabledTint = engine::Color{};
}

void Player::Created() {
    StartPos = localPosition;
    rect = size;
    Parent = Element::Parent();
}

engine::TweenRunner* Player::Tweens() const {
    engine::Scene* scene = OwnerScene();
    return scene ? &scene->Tweens() : nullptr;
}

void Player::SetMeAsStart() {
    // StartPos is relative to the home element, so the token is attached there before it is moved.
    if (Parent) SetParent(Parent);
    if (auto* tweens = Tweens()) {
        tweens->KillAll(this);
        // KillAll has ended the highlight tween as well; a handle left set would make the next
        // StartHighlight return at once.
        highlight_ = {};
        tweens->LocalMove(*this, StartPos + engine::Vec2{0, 0.02f}, 0.1);
    } else {
        localPosition = StartPos + engine::Vec2{0, 0.02f};
    }
    Index = -1;
    IsActive = false;
}

void Player::SendHome() {
    size = kHomeSize;
    SetMeAsStart();
}

void Player::StartHighlight() {
    if (highlight_) return;
    if (Glow) Glow->SetActive(true);
    auto* tweens = Tweens();
    if (!tweens) return;
    highlight_ = tweens->Custom(*this, kHighlightSeconds, [this](float progress) {
        const double t = progress * kHighlightSeconds;
        // The cosine starts the swing at rest: scale is 1 at 0 s, 1.12 at 0.4 s and 1 again at 0.8
        // s.
        const float swing = kHighlightSwing * static_cast<float>(0.5 - 0.5 * std::cos(t * 2 * 3.14159265 / kHighlightPeriod));
        scale = {1 + swing, 1 + swing};
    });
}

void Player::StopHighlight() {
    if (highlight_) {
        if (auto* tweens = Tweens()) tweens->Kill(highlight_);
        highlight_ = {};
    }
    if (Glow) Glow->SetActive(false);
    scale = {1, 1};
}

void Player::ActiveMe() {
    interactable = true;
    StartHighlight();
}

void Player::DeActiveMe() {
    interactable = false;
    StopHighlight();
}

void Player::ActivetOfOther() { StartHighlight(); }

void Player::DeActivetOfOther() { StopHighlight(); }

void Player::DisableToken() { interactable = false; }

// A token that is not active counts as at home, whatever Index holds.
bool Player::IsWalk(int value) const { return rules::CanMove(IsActive ? Index : -1, IsFinished, value); }

}  // namespace tolvani
