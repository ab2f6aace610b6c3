/*
 * Animates match events on the drawn tokens. Present hands each event to ShowMoveEvent, which
 * picks a coroutine for entering, walking or going home and lets the shared walker play it, one
 * move per token. Where an animation has no cells to run on, DrawToken puts the token straight
 * where match_ has it, so match_ must already contain the move when its event is presented.
 */
#include "online/OnlineTokenPresenter.h"

#include <algorithm>

#include "board/BoardRules.h"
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

// The elements are copied in on each call, so the walker follows later changes to them; the step
// sound is set only once.
TokenWalker& OnlineTokenPresenter::Walker() {
    walker_.setChild = elements_.setChild;
    walker_.topLayer = elements_.topLayer;
    if (!walker_.onStep) walker_.onStep = [] { Cue(&SoundManager::PlayPlayerMove); };
    return walker_;
}

bool OnlineTokenPresenter::Moving(int seat, int token) const {
    if (seat < 0 || seat > 3 || token < 0 || token > 3) return false;
    const Player* shown = Shown(seat, token);
    return shown && walker_.Moving(*shown);
}

void OnlineTokenPresenter::Present(const MatchEvents& events) {
    for (const MatchEvent& event : events) ShowMoveEvent(event);
}

// When the model agreed with the replacement, a running animation may finish. Otherwise it is
// stopped and the token is drawn at the model's index, so a wrong walk cannot end on the wrong
// cell.
void OnlineTokenPresenter::Replaced(int seat, int token, bool agreed) {
    Player* shown = Shown(seat, token);
    if (!shown) return;
    if (agreed && walker_.Moving(*shown)) return;
    walker_.Stop(*shown);
    DrawToken(seat, token);
}

void OnlineTokenPresenter::DrawToken(int seat, int token) { DrawTokenAt(seat, token, match_.Index(seat, token)); }

// Takes the token off its corner's cells first, laying out again those that held it, so that it
// never stands in two lists. A negative index means home. An index without a cell still updates
// the fields but places nothing.
void OnlineTokenPresenter::DrawTokenAt(int seat, int token, int index) {
    const int corner = seats_.CornerOf(seat);
    Player* shown = elements_.cornerTokens[corner][token];
    if (!shown) return;
    // The drawn token's fields and its cell's list follow from where it is drawn, here only.
    for (GridElement* cell : elements_.cornerWays[corner])
        if (cell && cell->Remove(shown) && elements_.setChild) elements_.setChild->SetGridChild(*cell);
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
    if (elements_.setChild && OnWay(elements_.cornerWays[corner], index)) elements_.setChild->SetDown(*shown, *elements_.cornerWays[corner][index]);
}

void OnlineTokenPresenter::ShowMoveEvent(const MatchEvent& event) {
    const bool move = event.kind == MatchEvent::Kind::Entered || event.kind == MatchEvent::Kind::Walked ||
                      event.kind == MatchEvent::Kind::Captured;
    if (!move || event.seat < 0 || event.seat > 3 || event.token < 0 || event.token > 3) return;
    Player* shown = elements_.cornerTokens[seats_.CornerOf(event.seat)][event.token];
    if (!shown) return;
    const TokenWalker::Pace pace = event.seat == localSeat_ ? TokenWalker::kOnlineOwn : TokenWalker::kOnlineOther;
    if (walker_.Moving(*shown)) {
        // Finish the earlier move at once where it was going: the new one starts from there.
        walker_.Stop(*shown);
        // If a walk from 7 to 9 arrives while the token is still walking from 3 to 7, it is put on
        // 7 and starts from there. An entry starts from home, hence -1.
        DrawTokenAt(event.seat, event.token, event.kind == MatchEvent::Kind::Entered ? -1 : event.from);
    }
    switch (event.kind) {
        case MatchEvent::Kind::Entered: walker_.Play(*shown, EnterToken(event.seat, event.token, pace), "token entry"); break;
        case MatchEvent::Kind::Walked:
            walker_.Play(*shown, WalkToken(event.seat, event.token, event.from, event.to, pace), "token walk");
            break;
        // Only captures get here, as the test at the top lets just three kinds through.
        default: walker_.Play(*shown, SendTokenHome(event.seat, event.token, event.from), "token home"); break;
    }
}

engine::Routine OnlineTokenPresenter::EnterToken(int seat, int token, TokenWalker::Pace pace) {
    const int corner = seats_.CornerOf(seat);
    Player& shown = *elements_.cornerTokens[corner][token];
    // Without a first cell there is nothing to animate onto, so the token goes directly to its
    // place in the model.
    if (!OnWay(elements_.cornerWays[corner], 0)) {
        DrawToken(seat, token);
        co_return;
    }
    co_await Walker().Enter(shown, *elements_.cornerWays[corner][0], pace);
}

engine::Routine OnlineTokenPresenter::WalkToken(int seat, int token, int from, int to, TokenWalker::Pace pace) {
    const int corner = seats_.CornerOf(seat);
    Player& shown = *elements_.cornerTokens[corner][token];
    const std::vector<GridElement*>& way = elements_.cornerWays[corner];
    if (!OnWay(way, from) || !OnWay(way, to)) {
        DrawToken(seat, token);
        co_return;
    }
    // Index names the target from the start of the walk, while IsFinished waits until the token
    // has landed.
    shown.Index = to;
    co_await Walker().Walk(shown, way, from, to, pace);
    Walker().Land(shown, *way[to]);
    shown.IsFinished = match_.Finished(seat, token);
    if (to == rules::kFinishIndex) {
        elements_.panels[seat].BurstHome();
        Cue(&SoundManager::PlayHome);
        // The rest is part of the move's routine, so the burst stays up for 1 second for the local
        // player and half a second for the others before it is stopped.
        co_await engine::Seconds(seat == localSeat_ ? kOwnFinishRest : kOtherFinishRest);
        elements_.panels[seat].StopHome();
    }
}

engine::Routine OnlineTokenPresenter::SendTokenHome(int seat, int token, int from) {
    const int corner = seats_.CornerOf(seat);
    Player& shown = *elements_.cornerTokens[corner][token];
    const std::vector<GridElement*>& way = elements_.cornerWays[corner];
    // Played before the check below, so a token that goes home without an animation is heard as
    // well.
    Cue(&SoundManager::PlayPlayerKill);
    GridElement* cell = OnWay(way, from) ? way[from] : nullptr;
    // The cell must also list the token. If the event says 12 but the token is drawn on 10,
    // walking it back from 12 would start at a cell it never stood on.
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
