/*
 * Moves between neighbouring cards and keeps the buttons and dots in step with the index. A tap
 * runs Page, which refuses a step off either end, starts the slides, updates the controls and only
 * then calls onPaged, so the listener finds the new state in place.
 */
#include "ui/SwipeMenu.h"

#include "engine/Tween.h"
#include "services/SoundManager.h"

namespace tolvani {

void SwipeMenu::Start() { UpdateControls(); }

void SwipeMenu::Action_Next() { Page(Direction::Forward); }

void SwipeMenu::Action_Prv() { Page(Direction::Back); }

void SwipeMenu::Page(Direction direction) {
    const int count = static_cast<int>(Cards.size());
    // With three cards, going forward from index 2 gives 3 and is refused before anything changes.
    const int next = currentIndex1 + (direction == Direction::Forward ? 1 : -1);
    if (next < 0 || next >= count) return;
    auto* leaving = currentIndex1 >= 0 && currentIndex1 < count ? Cards[currentIndex1].Get() : nullptr;
    auto* arriving = Cards[next].Get();
    auto* exitPoint = (direction == Direction::Forward ? PosLeft : PosRight).Get();
    auto* entryPoint = (direction == Direction::Forward ? PosRight : PosLeft).Get();
    if (leaving && exitPoint) Tweens().Move(*leaving, exitPoint->WorldPosition(), kSlideDuration);
    currentIndex1 = next;
    if (arriving) {
        // The card jumps to its entry side first, so the slide starts there wherever it was left.
        if (entryPoint) arriving->SetWorldPosition(entryPoint->WorldPosition());
        if (auto* center = PosCenter.Get()) Tweens().Move(*arriving, center->WorldPosition(), kSlideDuration);
    }
    UpdateControls();
    if (auto* sound = SoundManager::Instance()) sound->PlayTapSound();
    if (onPaged) onPaged(currentIndex1);
}

void SwipeMenu::SetButton(engine::Button* button, bool enabled, const std::string& enabledSprite,
                          const std::string& disabledSprite) {
    if (!button) return;
    button->interactable = enabled;
    button->sprite = enabled ? enabledSprite : disabledSprite;
}

void SwipeMenu::UpdateControls() {
    // Cast before subtracting: with no cards this is -1, not a huge unsigned number, and both
    // buttons end up disabled.
    const int last = static_cast<int>(Cards.size()) - 1;
    SetButton(PrvButton.Get(), currentIndex1 > 0, spriteEnable, spriteDisable);
    SetButton(NextButton.Get(), currentIndex1 < last, spriteEnable, spriteDisable);
    for (std::size_t i = 0; i < Dots.size(); ++i) {
        if (auto* dot = Dots[i].Get()) dot->sprite = static_cast<int>(i) == currentIndex1 ? SpriteActiveDots : SpriteDeactiveDots;
    }
}

}  // namespace tolvani
