#pragma once
// How a move is seen on a board: a token entering from its yard onto its start cell, walking its
// path cell by cell, and a captured token walking back along its path to the yard. Both board
// scenes show their moves through it. The match model has decided each move before it is shown;
// the walker only moves pictures, so what it shows never changes where the model has a token.
//
// Its pieces are timed sequences of the behaviour that owns the walker (its routines and tweens),
// so they end with that behaviour. A controller either awaits a piece inside a sequence of its
// own (the offline board, whose turn goes on when the walk lands), or starts one sequence per
// token with Play (the online board, where the server's next moves arrive while earlier ones are
// still walking). Stopping a sequence kills its tweens and leaves the token where it was; the
// controller then puts the token where its model has it.

#include <functional>
#include <unordered_map>
#include <vector>

#include "board/GridElement.h"
#include "board/Player.h"
#include "board/SetChild.h"
#include "engine/Behaviour.h"
#include "engine/Routine.h"

namespace tolvani {

class TokenWalker {
public:
    // The timing of each piece, in seconds.
    struct Pace {
        double stepTween;      // the slide from one cell to the next
        double stepWait;       // one cell every stepWait
        double enterSlide;     // from the yard to the start cell
        double enterSettle;    // the pause once the token stands on its start cell
        double captureStep;    // a captured token steps back one cell every captureStep
        double captureSettle;  // the pause before it is put back in its yard
    };
    // The offline board, and the online board for the local player's acknowledged moves and for
    // the moves of the others as the server relays them.
    static constexpr Pace kOffline{0.1, 0.12, 1.0, 0.1, 0.07, 0.2};
    static constexpr Pace kOnlineOwn{0.08, 0.09, 0.3, 0.1, 0.03, 0.1};
    static constexpr Pace kOnlineOther{0.1, 0.11, 0.2, 0.0, 0.03, 0.1};
    // How far above a cell a walking token is carried, in reference units.
    static constexpr float kStepRaise = 18;

    explicit TokenWalker(engine::Behaviour& owner) : owner_(owner) {}
    TokenWalker(const TokenWalker&) = delete;
    TokenWalker& operator=(const TokenWalker&) = delete;

    // Filled by the controller before the first move; a null placement table or top layer leaves
    // the tokens' parents alone (a test board without them).
    SetChild* setChild = nullptr;
    engine::Element* topLayer = nullptr;
    // Nothing is drawn: tokens jump to where a piece ends, with the same waits.
    bool unseen = false;
    // Called at every step of a walk but the last (the step sound).
    std::function<void()> onStep;

    // The token slides from its yard to `start` and is set down there. `onArrival` runs as it
    // arrives, before it is set down (the offline model learns of the entry then).
    engine::Routine Enter(Player& token, GridElement& start, Pace pace, std::function<void()> onArrival = {});
    // Lifts the token off `way[from]` onto the top layer and walks it to `way[to]`: v + 1 steps,
    // the first to the start cell itself. Ends one frame after the last step with the token still
    // on the top layer; Land sets it down.
    engine::Routine Walk(Player& token, const std::vector<GridElement*>& way, int from, int to, Pace pace);
    void Land(Player& token, GridElement& cell) const;
    // A captured token leaves `cell`, walks back along `way` from path index `from` down to 0 and
    // goes home.
    engine::Routine SendBack(Player& victim, GridElement& cell, const std::vector<GridElement*>& way, int from, Pace pace);

    // Runs one piece for a token as a sequence of its own. A token shows one move at a time: a
    // piece started while another runs for the same token stops the earlier one first.
    void Play(Player& token, engine::Routine piece, const char* name);
    // Stops what a token is showing; the token stays where the stopped piece left it.
    void Stop(const Player& token);
    bool Moving(const Player& token) const;
    bool AnyMoving() const;

private:
    engine::Behaviour& owner_;
    std::unordered_map<const Player*, engine::RoutineHandle> playing_;
};

}  // namespace tolvani
