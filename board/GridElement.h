#pragma once
// A cell of the board. The tokens resting on it are its children and are listed in `Players`
// in the order they arrived; the move sequences keep the two together.

#include <string>
#include <vector>

#include "engine/Element.h"

namespace tolvani {

class Player;

class GridElement : public engine::Element {
public:
    explicit GridElement(std::string name) : engine::Element(std::move(name)) {}

    bool CheckPoint = false;
    std::vector<Player*> Players;

    // The seat of every listed token, in arrival order (what the capture rules read).
    std::vector<int> Seats() const;
    bool Remove(const Player* token);
};

}  // namespace tolvani
