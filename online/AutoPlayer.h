#pragma once
// A player that needs no hands, for benchmarks and load runs: on the local player's turns it
// rolls the dice as soon as the board offers it and picks a move among the tokens the board
// highlights, so that whole online matches run without input.
//
// It decides nothing the board does not already decide: the controller's own move decision
// (LocalMoveProcess) still makes every forced and automatic move; the player only stands in
// for the taps that decision waits for. It taps through the controller's handlers, which make
// the tokens inert before they send, so no move or roll is ever sent twice, and every move goes
// out as the user's own ("skip_turn" "False"), costing no life.
//
// Attach it to an element of the app root; it finds the online board through
// OnLineGameManager::Instance and does nothing on every other screen.

#include <vector>

#include "engine/Behaviour.h"

namespace tolvani {

class OnLineGameManager;

class AutoPlayer : public engine::Behaviour {
public:
    // How long a choice stays offered before the player takes it: long enough for the board to
    // settle on the frame the offer appears, short enough that a match runs at network speed.
    static constexpr double kThinkSeconds = 0.1;

    void Update(double deltaSeconds) override;

    // One look at the board: rolls, picks a value or taps a token when the board offers one.
    // Returns whether it acted. Public so that a test can step it without the think time.
    static bool PlayOnce(OnLineGameManager& board);

private:
    double offeredFor_ = 0;
};

}  // namespace tolvani
