#pragma once
// A token: a tappable picture that walks its seat's path. While it rests on a cell it is a
// child of that cell; while it walks it is a child of the board's top layer; at home it is a
// child of its home element.

#include <string>

#include "engine/Elements.h"
#include "engine/Tween.h"

namespace tolvani {

class Player : public engine::Button {
public:
    explicit Player(std::string name);

    // The token's home size, which the home yards are drawn for.
    static constexpr engine::Vec2 kHomeSize{101, 138};

    int Index = -1;
    bool IsActive = false;
    bool IsFinished = false;
    int PlayerID = 0;
    int MyOwnID = 0;
    engine::Vec2 StartPos;
    // The home element. It hides Element::Parent(), which is the element the token is on now.
    engine::Element* Parent = nullptr;
    engine::Vec2 rect;
    // Shown under the token while it can be tapped or is highlighted.
    engine::Image* Glow = nullptr;

    // Records the home position, size and home element; called once the token is in place.
    void Created();

    void SetMeAsStart();
    void ActiveMe();
    void DeActiveMe();
    void ActivetOfOther();
    void DeActivetOfOther();
    void DisableToken();
    bool IsWalk(int value) const;
    // A captured or restored token: home size, then back to its home spot.
    void SendHome();

    bool Highlighted() const { return static_cast<bool>(highlight_); }

private:
    void StartHighlight();
    void StopHighlight();
    engine::TweenRunner* Tweens() const;

    engine::TweenHandle highlight_;
};

}  // namespace tolvani
