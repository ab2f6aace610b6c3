#include "app/MoveProbe.h"

#include "online/OnLineGameManager.h"

namespace tolvani {

void MoveProbe::Update(double) {
    const OnLineGameManager* board = OnLineGameManager::Instance;
    // Over too: the last move of a match may be read in the frame that also reads "end_game".
    const bool watched = board && (board->CurrentPhase() == OnLineGameManager::Phase::Playing ||
                                   board->CurrentPhase() == OnLineGameManager::Phase::Over);
    if (!watched) {
        watching_ = false;
        return;
    }
    for (int seat = 0; seat < 4; ++seat)
        for (int token = 0; token < 4; ++token) {
            const int now = board->Model().Index(seat, token);
            const int before = last_[seat][token];
            last_[seat][token] = now;
            if (watching_ && seat != board->LOCALPLAYERID && now != before) report_(seat, token, before, now);
        }
    watching_ = true;
}

}  // namespace tolvani
