#pragma once
// A pager of cards with previous and next buttons and one dot per card. The card in view sits at
// PosCenter; paging slides it out to one side over half a second while the next card slides in
// from the other. The buttons are disabled (with their disabled picture) at the ends, and the dot
// of the card in view shows the active picture.
//
// Cards, buttons, dots and the three reference points are held weakly: a missing one is skipped.

#include <functional>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Elements.h"

namespace tolvani {

class SwipeMenu : public engine::Behaviour {
public:
    static constexpr double kSlideDuration = 0.5;

    std::vector<engine::Weak<engine::Element>> Cards;
    int currentIndex1 = 0;
    engine::Weak<engine::Element> PosLeft;
    engine::Weak<engine::Element> PosCenter;
    engine::Weak<engine::Element> PosRight;
    engine::Weak<engine::Button> PrvButton;
    engine::Weak<engine::Button> NextButton;
    std::string spriteEnable;
    std::string spriteDisable;
    std::vector<engine::Weak<engine::Image>> Dots;
    std::string SpriteActiveDots;
    std::string SpriteDeactiveDots;

    // Runs after each move with the index of the card now in view.
    std::function<void(int)> onPaged;

    void Start() override;

    // Both do nothing at their end of the cards, so a tap that slips past a disabled button
    // cannot page out of range.
    void Action_Next();
    void Action_Prv();

private:
    enum class Direction { Forward, Back };
    void Page(Direction direction);
    void UpdateControls();
    static void SetButton(engine::Button* button, bool enabled, const std::string& enabledSprite,
                          const std::string& disabledSprite);
};

}  // namespace tolvani
