#pragma once
// A tween that belongs to one run of a timed sequence: killed when the sequence ends or is stopped.

#include "engine/Tween.h"

namespace tolvani {

struct TweenScope {
    engine::TweenRunner& runner;
    engine::TweenHandle handle{};
    explicit TweenScope(engine::TweenRunner& tweens) : runner(tweens) {}
    TweenScope(const TweenScope&) = delete;
    TweenScope& operator=(const TweenScope&) = delete;
    ~TweenScope() { Kill(); }
    void Kill() {
        if (handle) runner.Kill(handle);
        handle = {};
    }
};

}  // namespace tolvani
