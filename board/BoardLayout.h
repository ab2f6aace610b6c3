#pragma once
// The board as screen elements: the board picture, the 52 ring cells, the four home columns and
// finish cells, the home yards with their tokens, the hint lines and the top layer, laid out on
// a 15 x 15 grid. Seat 0's yard is the bottom-left corner and seats follow clockwise, the way the
// tokens travel; the board picture turns under the cells to show the seat colours.

#include <array>
#include <vector>

#include "board/GridElement.h"
#include "board/Player.h"
#include "board/SetChild.h"
#include "engine/Elements.h"

namespace tolvani {

class HintManager;

// Positions on the 15 x 15 grid, column and row, row 0 at the bottom.
struct GridPoint {
    float column;
    float row;
};

namespace layout {
inline constexpr int kGrid = 15;
// The grid point of a ring cell, of a seat's path index (0..56), and of a seat's yard centre.
GridPoint RingPoint(int ringCell);
GridPoint PathPoint(int seat, int index);
GridPoint YardCentre(int seat);
// The four token spots of a yard, relative to its centre, in grid units.
std::array<GridPoint, 4> YardSpots();
}  // namespace layout

struct BoardElements {
    engine::Element* Board = nullptr;     // the unturned frame of cells, yards and top layer
    engine::Image* GameBoard = nullptr;   // the board picture, turned per colour
    engine::Element* TopUI = nullptr;
    std::vector<GridElement*> ring;       // 52, ring order from seat 0's start
    std::array<std::vector<GridElement*>, 4> Way;  // each 57 cells
    std::array<std::array<Player*, 4>, 4> tokens{};
    std::array<engine::Element*, 4> homes{};
    SetChild* setChild = nullptr;
    HintManager* hints = nullptr;
    float cell = 0;
};

// Builds the board under `parent`, `boardSize` units square, centred at `centre`.
BoardElements BuildBoard(engine::Element& parent, float boardSize, engine::Vec2 centre);

}  // namespace tolvani
