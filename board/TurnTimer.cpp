/*
 * Moves a colour pulse between board images: StartAnimation stops the old routine and its fades,
 * restores the resting colour, then starts Pulse on the new board.
 */
#include "board/TurnTimer.h"

#include "engine/Tween.h"

namespace tolvani {

void TurnTimer::StartAnimation(engine::Image* board) {
    Routines().Stop(pulse_);
    for (engine::Image* each : images) {
        // A fade still running would paint over the resting colour set next.
        Tweens().KillAll(each);
        each->color = C2;
    }
    if (image) {
        Tweens().KillAll(image);
        image->color = C2;
    }
    image = board;
    if (board && pulse) pulse_ = Routines().Start(Pulse(board), "turn ring");
}

engine::Routine TurnTimer::Pulse(engine::Image* board) {
    engine::Weak<engine::Image> target(board);
    for (;;) {
        if (!target) co_return;
        Tweens().ColorTo(*target, C1, kFadeSeconds);
        co_await engine::Seconds(kFadeSeconds);
        if (!target) co_return;
        Tweens().ColorTo(*target, C2, kFadeSeconds);
        co_await engine::Seconds(kFadeSeconds);
    }
}

}  // namespace tolvani
