#include "online/AutoPlayer.h"

#include <random>

#include "online/OnLineGameManager.h"

namespace tolvani {
namespace {

bool Offers(const OnLineGameManager& board) {
    if (board.CurrentPhase() != OnLineGameManager::Phase::Playing) return false;
    if (board.DiceClickable() || !board.ValueChoices().empty()) return true;
    for (int k = 0; k < 4; ++k)
        if (board.TokenTappable(board.LOCALPLAYERID, k)) return true;
    return false;
}

}  // namespace

void AutoPlayer::Update(double deltaSeconds) {
    OnLineGameManager* board = OnLineGameManager::Instance;
    if (!board || !Offers(*board)) {
        offeredFor_ = 0;
        return;
    }
    offeredFor_ += deltaSeconds;
    if (offeredFor_ < kThinkSeconds) return;
    if (PlayOnce(*board)) offeredFor_ = 0;
}

bool AutoPlayer::PlayOnce(OnLineGameManager& board) {
    if (board.CurrentPhase() != OnLineGameManager::Phase::Playing) return false;
    const int me = board.LOCALPLAYERID;
    if (board.DiceClickable()) {
        board.DiceThrow(me);
        return true;
    }
    // The value panel is open over the chosen token: take the first value it can move.
    for (int value : board.ValueChoices()) {
        if (board.CanMove(me, board.UIActivatedPlayer, value)) {
            board.Action_DButton_Move(value);
            return true;
        }
    }
    std::vector<int> offered;
    for (int k = 0; k < 4; ++k)
        if (board.TokenTappable(me, k)) offered.push_back(k);
    if (offered.empty()) return false;
    // The same source of chance as the board's own automatic move, so a seeded test repeats.
    const int token = offered[std::uniform_int_distribution<std::size_t>(0, offered.size() - 1)(board.Random())];
    board.Action_MovePlayer(token);
    return true;
}

}  // namespace tolvani
