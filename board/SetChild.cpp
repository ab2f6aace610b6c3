/*
 * Places the tokens of a cell by how many are attached to it, and moves tokens between cells and
 * the top layer. The layout reads the cell's children, not its Players list, so Lift and SetDown
 * update both and change the parent before calling SetGridChild.
 */
#include "board/SetChild.h"

#include <array>

#include "board/GridElement.h"
#include "board/Player.h"

namespace tolvani {

SetChild::SetChild() {
    // The first table created stays the shared one; a later one does not replace it, and its
    // destructor leaves Instance alone.
    if (!Instance) Instance = this;
}

SetChild::~SetChild() {
    if (Instance == this) Instance = nullptr;
}

void SetChild::SetGridChild(GridElement& cell) const {
    std::vector<Player*> tokens;
    for (const auto& child : cell.Children())
        if (auto* token = dynamic_cast<Player*>(child.get()); token && !token->PendingDestroy()) tokens.push_back(token);
    const std::size_t n = tokens.size();
    if (n == 0) return;
    if (n <= 4) {
        const std::vector<Reference>& list = n == 1 ? OnePlayer : n == 2 ? TwoPlayer : n == 3 ? ThreePlayer : FourPlayer;
        for (std::size_t k = 0; k < n && k < list.size(); ++k) {
            tokens[k]->localPosition = list[k].position;
            tokens[k]->size = list[k].size;
        }
        return;
    }
    // One column per seat, filled from the last attached token down to the first.
    std::array<float, 4> height{kColumnStartHeight, kColumnStartHeight, -kColumnStartHeight, -kColumnStartHeight};
    // Seats 0 and 1 start at 21, seats 2 and 3 at -21, and each further token of a seat stands 5
    // higher: three tokens of seat 0 get 21, 26 and 31, the last attached at 21. The test precedes
    // the decrement because k is unsigned.
    for (std::size_t k = n; k-- > 0;) {
        Player& token = *tokens[k];
        const int seat = token.PlayerID;
        if (seat < 0 || seat > 3 || static_cast<std::size_t>(seat) >= FourPlayer.size()) continue;
        token.localPosition = {FourPlayer[seat].position.x, height[seat]};
        token.size = FourPlayer[seat].size;
        height[seat] += kColumnStep;
    }
}

void SetChild::Lift(Player& token, GridElement& cell, engine::Element& topLayer, Placement placement) const {
    cell.Remove(&token);
    if (!OnePlayer.empty()) token.size = OnePlayer.front().size;
    if (placement == Placement::KeepOnScreen) {
        // Read before the parent changes, since the local position would mean another spot under
        // the top layer.
        const engine::Vec2 onScreen = token.WorldPosition();
        token.SetParent(&topLayer);
        token.SetWorldPosition(onScreen);
    } else {
        token.SetParent(&topLayer);
    }
    token.SetAsLastSibling();
    SetGridChild(cell);
    token.scale = {1, 1};
}

void SetChild::SetDown(Player& token, GridElement& cell) const {
    cell.Players.push_back(&token);
    token.SetParent(&cell);
    SetGridChild(cell);
}

}  // namespace tolvani
