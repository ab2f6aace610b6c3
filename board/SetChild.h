#pragma once
// The placement table of a board scene: where tokens stand inside a cell, by how many share it.
// One per board scene, reachable through Instance while the scene lives.

#include <vector>

#include "engine/Behaviour.h"
#include "engine/Geometry.h"

namespace tolvani {

class GridElement;
class Player;

class SetChild : public engine::Behaviour {
public:
    struct Reference {
        engine::Vec2 position;  // relative to the cell's centre
        engine::Vec2 size;
    };

    SetChild();
    ~SetChild() override;
    SetChild(const SetChild&) = delete;
    SetChild& operator=(const SetChild&) = delete;

    static inline SetChild* Instance = nullptr;

    // Running heights of the column layout for five or more tokens.
    static constexpr float kColumnStartHeight = 21;
    static constexpr float kColumnStep = 5;

    std::vector<Reference> OnePlayer;
    std::vector<Reference> TwoPlayer;
    std::vector<Reference> ThreePlayer;
    std::vector<Reference> FourPlayer;

    // Lays out the tokens attached to the cell.
    void SetGridChild(GridElement& cell) const;
    // Where a lifted token is put on the top layer: where it was on screen, or anywhere (a board
    // that nobody sees, whose walk places the token itself).
    enum class Placement { KeepOnScreen, Anywhere };
    // A token starts walking from `cell`: off its list, walking size, onto the top layer where it
    // was on screen; the cell is laid out again.
    void Lift(Player& token, GridElement& cell, engine::Element& topLayer,
              Placement placement = Placement::KeepOnScreen) const;
    // A token stops on `cell`: onto its list and attached to it; the cell is laid out again.
    void SetDown(Player& token, GridElement& cell) const;
};

}  // namespace tolvani
