/*
 * Gives a cell's tokens as seat numbers at matching positions, and unlists a token while the
 * others keep their order.
 */
#include "board/GridElement.h"

#include <algorithm>

#include "board/Player.h"

namespace tolvani {

std::vector<int> GridElement::Seats() const {
    std::vector<int> seats;
    seats.reserve(Players.size());
    for (const Player* token : Players) seats.push_back(token->PlayerID);
    return seats;
}

bool GridElement::Remove(const Player* token) {
    auto it = std::find(Players.begin(), Players.end(), token);
    if (it == Players.end()) return false;
    // Only the list changes here, not the element's children.
    Players.erase(it);
    return true;
}

}  // namespace tolvani
