/*
 * Checks the board as built from elements: the cells of each seat's path, how tokens sharing a
 * cell are placed, and how a token's state changes when it is lifted, sent home or offered for a
 * move. The fixture builds a new board under a root element for every test. SetDown and Lift on
 * setChild move tokens between cells and lay out the cell again, so the tests read positions right
 * after those calls. A last test covers the hearts of a player's panel, which needs no board.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "board/BoardLayout.h"
#include "board/BoardRules.h"
#include "board/GridElement.h"
#include "board/Player.h"
#include "board/PlayerUI.h"
#include "board/SetChild.h"

namespace tolvani {
namespace {

class BoardModelTest : public ::testing::Test {
protected:
    void SetUp() override { board = BuildBoard(root, 1040, {0, 0}); }

    Player& Token(int seat, int k) { return *board.tokens[seat][k]; }

    // Declared before board, so it is destroyed after it. BuildBoard gets this element to build
    // under, and board keeps pointers to what was made.
    engine::Element root{"Root"};
    BoardElements board;
};

TEST_F(BoardModelTest, PathsAre57CellsSharingTheRingAndOwningTheirColumns) {
    for (int seat = 0; seat < 4; ++seat) {
        ASSERT_EQ(board.Way[seat].size(), 57u);
        // Cells 0 to 50 are compared as pointers: all four paths must use the very same ring
        // elements, or tokens of different seats could never meet on a cell.
        for (int index = 0; index <= 50; ++index) EXPECT_EQ(board.Way[seat][index], board.ring[rules::RingCell(seat, index)]);
        for (int other = 0; other < 4; ++other) {
            if (other == seat) continue;
            // Cells 51 to 56 belong to one seat, so none of them may turn up anywhere in another
            // seat's path.
            for (int index = 51; index <= 56; ++index)
                EXPECT_EQ(std::count(board.Way[other].begin(), board.Way[other].end(), board.Way[seat][index]), 0);
        }
        for (int index = 0; index <= 56; ++index)
            EXPECT_EQ(board.Way[seat][index]->CheckPoint, rules::ISAtCheckPoint(index)) << seat << " " << index;
    }
}

TEST_F(BoardModelTest, NeighbouringPathCellsAreOneCellApart) {
    // Every step of every path moves to an adjacent cell of the grid (the corners of the cross
    // included), so a walk never jumps across the board.
    for (int seat = 0; seat < 4; ++seat)
        for (int index = 0; index < 55; ++index) {
            const engine::Vec2 a = board.Way[seat][index]->localPosition, b = board.Way[seat][index + 1]->localPosition;
            const float distance = (a - b).Length() / board.cell;
            // Measured in cells, a straight step is 1 and a diagonal one at a corner is about
            // 1.414, so both fit between 0.99 and 1.42 while a step of two cells does not. The
            // last pair compared is 54 and 55.
            EXPECT_GT(distance, 0.99f) << seat << " " << index;
            EXPECT_LT(distance, 1.42f) << seat << " " << index;
        }
}

TEST_F(BoardModelTest, FiveTokensOnACellStandInSeatColumns) {
    GridElement& cell = *board.ring[5];
    // Attached in this order: seat 0, seat 2, seat 0, seat 2, seat 2.
    Player* order[] = {&Token(0, 0), &Token(2, 0), &Token(0, 1), &Token(2, 1), &Token(2, 2)};
    for (Player* token : order) board.setChild->SetDown(*token, cell);
    const auto& column = board.setChild->FourPlayer;
    // Within a seat's column the latest arrival takes the base position, and each earlier token
    // stands 5 higher. Seat 0 gives 21 and 26, seat 2 gives -21, -16 and -11.
    EXPECT_FLOAT_EQ(Token(0, 1).localPosition.y, 21);
    EXPECT_FLOAT_EQ(Token(0, 0).localPosition.y, 26);
    EXPECT_FLOAT_EQ(Token(2, 2).localPosition.y, -21);
    EXPECT_FLOAT_EQ(Token(2, 1).localPosition.y, -16);
    EXPECT_FLOAT_EQ(Token(2, 0).localPosition.y, -11);
    // The column is picked by seat number, so seat 2 uses entry 2 although only two seats are on
    // the cell.
    EXPECT_FLOAT_EQ(Token(0, 0).localPosition.x, column[0].position.x);
    EXPECT_FLOAT_EQ(Token(2, 0).localPosition.x, column[2].position.x);
    EXPECT_EQ(Token(2, 0).size, column[2].size);
}

TEST_F(BoardModelTest, CellsLayOutByHowManyTokensShareThem) {
    GridElement& cell = *board.ring[9];
    board.setChild->SetDown(Token(0, 0), cell);
    board.setChild->SetDown(Token(1, 0), cell);
    EXPECT_EQ(Token(0, 0).localPosition, board.setChild->TwoPlayer[0].position);
    EXPECT_EQ(Token(1, 0).localPosition, board.setChild->TwoPlayer[1].position);
    // Lifting also lays out the token left behind, which goes back to the place and size of a
    // token alone. The lifted one now hangs under TopUI.
    board.setChild->Lift(Token(0, 0), cell, *board.TopUI);
    EXPECT_EQ(cell.Players.size(), 1u);
    EXPECT_EQ(Token(1, 0).localPosition, board.setChild->OnePlayer[0].position);
    EXPECT_EQ(Token(1, 0).size, board.setChild->OnePlayer[0].size);
    EXPECT_EQ(Token(0, 0).Element::Parent(), board.TopUI);
}

TEST_F(BoardModelTest, SendingHomeKeepsAFinishedTokenFinished) {
    Player& token = Token(3, 2);
    const engine::Vec2 home = token.StartPos;
    board.setChild->SetDown(token, *board.Way[3][56]);
    token.IsActive = true;
    token.Index = 56;
    token.IsFinished = true;
    token.SendHome();
    // Only IsFinished survives. Index, IsActive, parent and size go back to the home state, so
    // code that counts finished tokens must not judge by Index.
    EXPECT_TRUE(token.IsFinished);
    EXPECT_EQ(token.Index, -1);
    EXPECT_FALSE(token.IsActive);
    EXPECT_EQ(token.Element::Parent(), board.homes[3]);
    EXPECT_FLOAT_EQ(token.localPosition.y, home.y + 0.02f);
    EXPECT_EQ(token.size, Player::kHomeSize);
}

TEST_F(BoardModelTest, TokensMayMoveOnlyWhenTheRulesAllow) {
    Player& token = Token(0, 0);
    // A token at home leaves on a 6 but not on a 4. Once on cell 52 it has four steps left, so 6
    // is too many and 3 is fine.
    EXPECT_TRUE(token.IsWalk(6));
    EXPECT_FALSE(token.IsWalk(4));
    token.IsActive = true;
    token.Index = 52;
    EXPECT_FALSE(token.IsWalk(6));
    EXPECT_TRUE(token.IsWalk(3));
    token.ActiveMe();
    EXPECT_TRUE(token.interactable);
    EXPECT_TRUE(token.Glow->Active());
    token.DeActiveMe();
    EXPECT_FALSE(token.interactable);
    EXPECT_EQ(token.scale, (engine::Vec2{1, 1}));
}

TEST(PlayerUITest, LivesShowKeptAndLost) {
    engine::Element parent("Panel");
    PlayerUI panel;
    for (int i = 0; i < 3; ++i) panel.Health[i] = parent.Add<engine::Image>("Health" + std::to_string(i));
    struct Case {
        int lives;
        int kept;
    };
    // Lives below zero must show the same as none, with every heart lost.
    for (const Case c : {Case{3, 3}, Case{2, 2}, Case{0, 0}, Case{-1, 0}}) {
        panel.SetLife(c.lives);
        int kept = 0;
        for (auto* heart : panel.Health) kept += heart->sprite == panel.HealthOn ? 1 : 0;
        EXPECT_EQ(kept, c.kept) << c.lives;
    }
}

}  // namespace
}  // namespace tolvani
