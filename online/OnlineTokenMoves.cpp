// The online board's token moves as the players see them. The model (board/Match) takes every
// move the moment it is known, from the server's relay or from the acknowledgement of the local
// player's own move, so the board's record never waits for an animation; the walker then shows
// the move on the drawn tokens, starting in the frame that handled the event. A move that arrives
// for a token still being shown first puts that token where its earlier move ended.

#include <algorithm>

#include "board/BoardRules.h"
#include "online/OnLineGameManager.h"
#include "services/SoundManager.h"

namespace tolvani {
namespace {

void Cue(void (SoundManager::*cue)()) {
    if (SoundManager* sound = SoundManager::Instance()) (sound->*cue)();
}

bool OnWay(const std::vector<GridElement*>& way, int index) {
    return index >= 0 && index < static_cast<int>(way.size()) && way[index];
}

// How long a finished token rests on the finish cell before its move is over.
constexpr double kOwnFinishRest = 1.0;
constexpr double kOtherFinishRest = 0.5;

}  // namespace

TokenWalker& OnLineGameManager::Walker() {
    walker_.setChild = setChild;
    walker_.topLayer = TopUI;
    if (!walker_.onStep) walker_.onStep = [] { Cue(&SoundManager::PlayPlayerMove); };
    return walker_;
}

bool OnLineGameManager::TokenMoving(int seat, int token) const {
    if (seat < 0 || seat > 3 || token < 0 || token > 3) return false;
    const Player* shown = cornerTokens[CornerOf(seat)][token];
    return shown && walker_.Moving(*shown);
}

void OnLineGameManager::DrawToken(int seat, int token) { DrawTokenAt(seat, token, match_.Index(seat, token)); }

void OnLineGameManager::DrawTokenAt(int seat, int token, int index) {
    const int corner = CornerOf(seat);
    Player* shown = cornerTokens[corner][token];
    if (!shown) return;
    // The drawn token's fields and its cell's list follow from where it is drawn, here only.
    for (GridElement* cell : cornerWays[corner])
        if (cell && cell->Remove(shown) && setChild) setChild->SetGridChild(*cell);
    if (index < 0) {
        shown->IsActive = false;
        shown->IsFinished = false;
        shown->Index = -1;
        shown->SendHome();
        return;
    }
    shown->IsActive = true;
    shown->Index = index;
    shown->IsFinished = index == rules::kFinishIndex;
    if (setChild && OnWay(cornerWays[corner], index)) setChild->SetDown(*shown, *cornerWays[corner][index]);
}

void OnLineGameManager::ShowMoveEvent(const MatchEvent& event) {
    const bool move = event.kind == MatchEvent::Kind::Entered || event.kind == MatchEvent::Kind::Walked ||
                      event.kind == MatchEvent::Kind::Captured;
    if (!move || event.seat < 0 || event.seat > 3 || event.token < 0 || event.token > 3) return;
    Player* shown = cornerTokens[CornerOf(event.seat)][event.token];
    if (!shown) return;
    const TokenWalker::Pace pace = event.seat == LOCALPLAYERID ? TokenWalker::kOnlineOwn : TokenWalker::kOnlineOther;
    if (walker_.Moving(*shown)) {
        // Finish the earlier move at once where it was going: the new one starts from there.
        walker_.Stop(*shown);
        DrawTokenAt(event.seat, event.token, event.kind == MatchEvent::Kind::Entered ? -1 : event.from);
    }
    switch (event.kind) {
        case MatchEvent::Kind::Entered: walker_.Play(*shown, EnterToken(event.seat, event.token, pace), "token entry"); break;
        case MatchEvent::Kind::Walked:
            walker_.Play(*shown, WalkToken(event.seat, event.token, event.from, event.to, pace), "token walk");
            break;
        default: walker_.Play(*shown, SendTokenHome(event.seat, event.token, event.from), "token home"); break;
    }
}

engine::Routine OnLineGameManager::EnterToken(int seat, int token, TokenWalker::Pace pace) {
    const int corner = CornerOf(seat);
    Player& shown = *cornerTokens[corner][token];
    if (!OnWay(cornerWays[corner], 0)) {
        DrawToken(seat, token);
        co_return;
    }
    co_await Walker().Enter(shown, *cornerWays[corner][0], pace);
}

engine::Routine OnLineGameManager::WalkToken(int seat, int token, int from, int to, TokenWalker::Pace pace) {
    const int corner = CornerOf(seat);
    Player& shown = *cornerTokens[corner][token];
    const std::vector<GridElement*>& way = cornerWays[corner];
    if (!OnWay(way, from) || !OnWay(way, to)) {
        DrawToken(seat, token);
        co_return;
    }
    shown.Index = to;
    co_await Walker().Walk(shown, way, from, to, pace);
    Walker().Land(shown, *way[to]);
    shown.IsFinished = match_.Finished(seat, token);
    if (to == rules::kFinishIndex) {
        UIPlayer[seat].BurstHome();
        Cue(&SoundManager::PlayHome);
        co_await engine::Seconds(seat == LOCALPLAYERID ? kOwnFinishRest : kOtherFinishRest);
        UIPlayer[seat].StopHome();
    }
}

engine::Routine OnLineGameManager::SendTokenHome(int seat, int token, int from) {
    const int corner = CornerOf(seat);
    Player& shown = *cornerTokens[corner][token];
    const std::vector<GridElement*>& way = cornerWays[corner];
    Cue(&SoundManager::PlayPlayerKill);
    GridElement* cell = OnWay(way, from) ? way[from] : nullptr;
    if (!cell || std::find(cell->Players.begin(), cell->Players.end(), &shown) == cell->Players.end()) {
        // Not standing where the server says it was caught: straight home.
        DrawToken(seat, token);
        co_return;
    }
    Cue(&SoundManager::PlayOhNo);
    Cue(&SoundManager::PlayPlayerKill);
    co_await Walker().SendBack(shown, *cell, way, from, TokenWalker::kOnlineOther);
}

}  // namespace tolvani
