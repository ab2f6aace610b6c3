#pragma once
// A seat's record in a match: its tokens, its path, whether it plays, its lives and its dice.

#include <array>
#include <vector>

#include "engine/Elements.h"

namespace tolvani {

class GridElement;
class Player;

struct GameElements {
    std::array<tolvani::Player*, 4> Player{};
    std::vector<GridElement*> Way;  // 57 cells, path index order
    bool ISAvailable = false;
    int Life = 3;
    engine::Button* Dice = nullptr;
    bool ISWin = false;
    engine::Vec2 EmojiPos;
    engine::Element* chatPopUp = nullptr;
};

}  // namespace tolvani
