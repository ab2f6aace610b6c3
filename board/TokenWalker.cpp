/*
 * Each piece is a coroutine that moves the token's picture with tweens, while timed waits on the
 * same pace decide when the piece ends. Walk takes the token off its first cell through SetChild
 * and leaves it on no cell's list, so Land has to follow to put it on the last one. Play keeps one
 * routine handle per token in playing_, and Stop, Moving and AnyMoving read that map. Pieces
 * awaited directly by a controller are not in it.
 */
#include "board/TokenWalker.h"

#include <algorithm>

#include "board/TweenScope.h"
#include "engine/Tween.h"

namespace tolvani {
namespace {

// Also false for a null cell; the range test comes first so that a bad index is never read.
bool OnWay(const std::vector<GridElement*>& way, int index) {
    return index >= 0 && index < static_cast<int>(way.size()) && way[index];
}

}  // namespace

// The token joins the cell's list before it slides, so a layout of that cell during the slide
// already counts it. It becomes a child of the cell only on arrival.
engine::Routine TokenWalker::Enter(Player& token, GridElement& start, Pace pace, std::function<void()> onArrival) {
    Player* moving = &token;
    start.Players.push_back(moving);
    if (!unseen) owner_.Tweens().Move(token, start.WorldPosition(), pace.enterSlide);
    co_await engine::Seconds(pace.enterSlide);
    // Ends what is left of the slide, which would otherwise go on pulling the token after the
    // layout has placed it.
    owner_.Tweens().KillAll(moving);
    if (onArrival) onArrival();
    token.SetParent(&start);
    if (setChild) setChild->SetGridChild(start);
    token.IsActive = true;
    token.Index = 0;
    if (pace.enterSettle > 0) co_await engine::Seconds(pace.enterSettle);
}

// The routine keeps references to `token` and `way`, so both must outlive it. A range that is
// reversed or has no cell at either end returns at once, with the token still on its cell.
engine::Routine TokenWalker::Walk(Player& token, const std::vector<GridElement*>& way, int from, int to, Pace pace) {
    if (!OnWay(way, from) || !OnWay(way, to) || to < from) co_return;
    Player* walker = &token;
    if (setChild && topLayer)
        setChild->Lift(token, *way[from], *topLayer, unseen ? SetChild::Placement::Anywhere : SetChild::Placement::KeepOnScreen);
    {
        // One step every stepWait, each a short slide to the next cell, under one tween, so the
        // walk is a single wait.
        auto step = [this, walker, &way, to, pace](int i) {
            // A cell's local position is used as the token's own, which fits only if the token's
            // parent shares the cells' coordinates.
            owner_.Tweens().LocalMove(*walker, way[i]->localPosition + engine::Vec2{0, kStepRaise}, pace.stepTween);
            if (i != to && onStep) onStep();
        };
        const int steps = to - from + 1;
        TweenScope walking(owner_.Tweens());
        // The token jumps straight to the last cell, so onStep is not called on an unseen walk.
        if (unseen) {
            token.localPosition = way[to]->localPosition + engine::Vec2{0, kStepRaise};
        } else {
            step(from);
            // With from 2 and to 5 there are 4 steps. The first has already been taken; at t =
            // 0.5, due is 1 + 2 = 3, so cells 3 and 4 follow. The loop catches up when a long
            // frame skips a step, and min keeps t = 1 from asking for a fifth.
            walking.handle = owner_.Tweens().Custom(token, steps * pace.stepWait, [step, steps, from, taken = 1](float t) mutable {
                const int due = std::min(steps, 1 + static_cast<int>(t * steps));
                for (; taken < due; ++taken) step(from + taken);
            });
        }
        co_await engine::Seconds(steps * pace.stepWait);
    }
    co_await engine::NextFrame{};
}

void TokenWalker::Land(Player& token, GridElement& cell) const {
    if (setChild) setChild->SetDown(token, cell);
}

engine::Routine TokenWalker::SendBack(Player& victim, GridElement& cell, const std::vector<GridElement*>& way, int from,
                                      Pace pace) {
    Player* token = &victim;
    cell.Remove(token);
    if (topLayer && unseen) {
        victim.SetParent(topLayer);
    } else if (topLayer) {
        // Read before the parent changes, since the same local position under another parent is
        // another place on screen.
        const engine::Vec2 onScreen = victim.WorldPosition();
        victim.SetParent(topLayer);
        victim.SetWorldPosition(onScreen);
    }
    if (setChild) {
        setChild->SetGridChild(cell);
        if (!setChild->OnePlayer.empty()) victim.size = setChild->OnePlayer.front().size;
    }
    if (OnWay(way, from)) {
        // Back along its own path, one cell every captureStep, under one tween.
        victim.localPosition = way[from]->localPosition;
        TweenScope back(owner_.Tweens());
        back.handle = owner_.Tweens().Custom(victim, (from + 1) * pace.captureStep, [token, &way, from](float t) {
            // From index 5, t = 0.5 gives 5 - 3 = 2; t = 1 gives -1, which max holds at 0.
            const int index = std::max(0, from - static_cast<int>(t * (from + 1)));
            if (way[index]) token->localPosition = way[index]->localPosition;
        });
        co_await engine::Seconds((from + 1) * pace.captureStep);
    }
    co_await engine::Seconds(pace.captureSettle);
    victim.SendHome();
}

void TokenWalker::Play(Player& token, engine::Routine piece, const char* name) {
    Stop(token);
    playing_[&token] = owner_.Routines().Start(std::move(piece), name);
}

// A finished piece keeps its entry until the next Stop or Play for that token, so having an entry
// does not mean moving.
void TokenWalker::Stop(const Player& token) {
    const auto it = playing_.find(&token);
    if (it == playing_.end()) return;
    const bool running = owner_.Routines().IsRunning(it->second);
    owner_.Routines().Stop(it->second);
    playing_.erase(it);
    // Only a piece cut short leaves a tween of its own on the token.
    if (running) owner_.Tweens().KillAll(&token);
}

bool TokenWalker::Moving(const Player& token) const {
    const auto it = playing_.find(&token);
    return it != playing_.end() && owner_.Routines().IsRunning(it->second);
}

bool TokenWalker::AnyMoving() const {
    return std::any_of(playing_.begin(), playing_.end(),
                       [this](const auto& entry) { return owner_.Routines().IsRunning(entry.second); });
}

}  // namespace tolvani
