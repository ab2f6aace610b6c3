/*
 * Turns path indices and seats into places on the board's grid, and builds the element tree of the
 * board from them. Only seat 0's geometry is written down; the other seats get theirs by quarter
 * turns about the centre. BuildBoard makes the ring cells first, because the way of each seat
 * points into that shared ring before it continues into cells of its own. Everything is measured
 * in cells, so one board size scales the cells, tokens and hint lines together.
 */
#include "board/BoardLayout.h"

#include <string>

#include "board/BoardRules.h"
#include "board/HintManager.h"

namespace tolvani {
namespace layout {
namespace {

// Seat 0's quarter of the ring, from its start cell: up its arm, left along the lower row of the
// left arm, and round the end of that arm. The other quarters are this turned clockwise.
constexpr GridPoint kQuarter[13] = {{6, 1}, {6, 2}, {6, 3}, {6, 4}, {6, 5}, {5, 6}, {4, 6},
                                    {3, 6}, {2, 6}, {1, 6}, {0, 6}, {0, 7}, {0, 8}};
// Whole grid numbers are cell centres, so 7 is the middle of columns and rows 0 to 14.
constexpr float kCentre = 7;
constexpr float kFinishOffset = 0.72f;

// One quarter takes (dx, dy) to (dy, -dx), with rows counted upwards. Seat 0's start (6, 1) is
// (-1, -6) from the centre, becomes (-6, 1), and lands on (1, 8). The double remainder brings
// negative turns into 0 to 3, so -1 turns three times.
GridPoint TurnClockwise(GridPoint p, int quarters) {
    float dx = p.column - kCentre, dy = p.row - kCentre;
    for (int q = 0; q < ((quarters % 4) + 4) % 4; ++q) {
        const float x = dx;
        dx = dy;
        dy = -x;
    }
    return {kCentre + dx, kCentre + dy};
}

}  // namespace

// Any integer is wrapped onto the ring first. The quotient by the start spacing is the number of
// turns and the remainder the place in kQuarter: cell 14 is entry 1, (6, 2), turned once to (2,
// 8).
GridPoint RingPoint(int ringCell) {
    const int cell = ((ringCell % rules::kRingCells) + rules::kRingCells) % rules::kRingCells;
    return TurnClockwise(kQuarter[cell % rules::kStartSpacing], cell / rules::kStartSpacing);
}

// A negative index counts as the start cell, and one past the finish gives the finish point.
// Between the ring and the finish, seat 0 climbs the middle column: index 51 is (7, 1), next to
// ring cell 50 at (7, 0). Its finish is (7, 6.28), just short of the centre.
GridPoint PathPoint(int seat, int index) {
    if (index <= rules::kLastSharedIndex) return RingPoint(rules::RingCell(seat, index < 0 ? 0 : index));
    if (index < rules::kFinishIndex) return TurnClockwise({kCentre, static_cast<float>(index - rules::kLastSharedIndex)}, seat);
    return TurnClockwise({kCentre, kCentre - kFinishOffset}, seat);
}

GridPoint YardCentre(int seat) { return TurnClockwise({2.5f, 2.5f}, seat); }

// Offsets from the yard's centre, in cells: top left, top right, bottom left, bottom right. They
// are not turned with the seat, so token k has the same corner in every yard.
std::array<GridPoint, 4> YardSpots() { return {{{-1.05f, 1.05f}, {1.05f, 1.05f}, {-1.05f, -1.05f}, {1.05f, -1.05f}}}; }

}  // namespace layout

namespace {


// Board units from the board's centre; the 7 here must agree with kCentre.
engine::Vec2 Position(GridPoint p, float cell) { return {(p.column - 7) * cell, (p.row - 7) * cell}; }

GridElement* AddCell(engine::Element& board, const std::string& name, GridPoint at, float cell, bool checkpoint) {
    auto* grid = board.Add<GridElement>(name);
    grid->size = {cell, cell};
    grid->localPosition = Position(at, cell);
    grid->CheckPoint = checkpoint;
    return grid;
}

// Lists of one to four places, each an offset and a size. The more places a list has, the smaller
// they are, from 58 by 79 for one down to 36 by 49 for four.
void FillPlacementTable(SetChild& table, float cell) {
    const float k = cell / 69.33f;  // the references are drawn for a 1040-unit board
    auto ref = [k](float x, float y, float w, float h) { return SetChild::Reference{{x * k, y * k}, {w * k, h * k}}; };
    table.OnePlayer = {ref(0, 16, 58, 79)};
    table.TwoPlayer = {ref(-14, 10, 46, 63), ref(14, 10, 46, 63)};
    table.ThreePlayer = {ref(-17, 4, 40, 55), ref(17, 4, 40, 55), ref(0, 18, 40, 55)};
    table.FourPlayer = {ref(-15, 14, 36, 49), ref(15, 14, 36, 49), ref(-15, -6, 36, 49), ref(15, -6, 36, 49)};
}

}  // namespace

// The result holds plain pointers to elements made with Add, and nothing here deletes them.
BoardElements BuildBoard(engine::Element& parent, float boardSize, engine::Vec2 centre) {
    using namespace engine;
    BoardElements out;
    const float cell = boardSize / layout::kGrid;
    out.cell = cell;

    auto* board = parent.Add<Element>("Board");
    board->size = {boardSize, boardSize};
    board->localPosition = centre;
    out.Board = board;

    auto* picture = board->Add<Image>("GameBoard");
    picture->Stretch();
    picture->sprite = "board/board";
    out.GameBoard = picture;

    out.ring.reserve(rules::kRingCells);
    for (int r = 0; r < rules::kRingCells; ++r) {
        // Ring cells 0..50 are path indices 0..50 of seat 0, so seat 0's checkpoints name the safe
        // ring cells; ring cell 51 lies on seat 0's path nowhere and is never safe.
        const bool safe = r <= rules::kLastSharedIndex && rules::ISAtCheckPoint(r);
        out.ring.push_back(AddCell(*board, "Cell" + std::to_string(r), layout::RingPoint(r), cell, safe));
    }
    // A position in a way is the path index, so cells must be pushed in path order. Seats share
    // the ring's elements: two ways that cross a ring cell hold the same pointer.
    for (int seat = 0; seat < 4; ++seat) {
        std::vector<GridElement*>& way = out.Way[seat];
        way.reserve(rules::kPathCells);
        for (int index = 0; index <= rules::kLastSharedIndex; ++index) way.push_back(out.ring[rules::RingCell(seat, index)]);
        for (int index = rules::kLastSharedIndex + 1; index <= rules::kFinishIndex; ++index) {
            const std::string name = index == rules::kFinishIndex ? "Finish" + std::to_string(seat)
                                                                 : "Column" + std::to_string(seat) + "_" + std::to_string(index);
            // These cells are in one seat's way only, and all of them are marked as checkpoints.
            way.push_back(AddCell(*board, name, layout::PathPoint(seat, index), cell, true));
        }
    }

    auto* table = board->AddBehaviour<SetChild>();
    FillPlacementTable(*table, cell);
    out.setChild = table;

    const auto spots = layout::YardSpots();
    // Raises the middle of a token above its yard spot. With a cell of 100, token 0 sits at (-105,
    // 105 + 55) from the yard's centre.
    const float tokenLift = 0.55f * cell;
    for (int seat = 0; seat < 4; ++seat) {
        auto* home = board->Add<Element>("Home" + std::to_string(seat));
        home->size = {4 * cell, 4 * cell};
        home->localPosition = Position(layout::YardCentre(seat), cell);
        out.homes[seat] = home;
        for (int k = 0; k < 4; ++k) {
            auto* token = home->Add<Player>("Token" + std::to_string(seat) + "_" + std::to_string(k));
            token->size = Player::kHomeSize * (cell / 69.33f);
            token->localPosition = {spots[k].column * cell, spots[k].row * cell + tokenLift};
            token->PlayerID = seat;
            token->MyOwnID = k;
            token->interactable = false;
            token->preserveAspect = true;
            // A ring on the ground around the token's base, behind the token and in proportion
            // to it, so it stays inside the yard's square and on the token's own cell.
            auto* glow = token->Add<Image>("Glow");
            glow->sprite = "board/token_glow";
            glow->anchorMin = {0.02f, 0.0f};
            glow->anchorMax = {0.98f, 0.26f};
            glow->size = {0, 0};
            glow->drawBehindParent = true;
            glow->SetActive(false);
            token->Glow = glow;
            // Called once the token's size, place, ids and Glow are set; keep further set-up above
            // it.
            token->Created();
            out.tokens[seat][k] = token;
        }
    }

    auto* hintLayer = board->Add<Element>("Hints");
    hintLayer->Stretch();
    auto* hints = hintLayer->AddBehaviour<HintManager>();
    for (int k = 0; k < 4; ++k) {
        auto* line = hintLayer->Add<Line>("Hint" + std::to_string(k));
        line->width = 0.22f * cell;
        line->color = Color::Rgba(0xffffffb0);
        line->SetActive(false);
        // Both ends exist from the start, at zero, while the line is still hidden.
        line->points.assign(2, Vec2{});
        hints->Lrs.push_back(line);
    }
    out.hints = hints;

    auto* top = board->Add<Element>("TopUI");
    top->Stretch();
    out.TopUI = top;
    return out;
}

}  // namespace tolvani
