/*
 * Runs timed changes of element values. Each starting method reads the present value, wraps it
 * with the end value in a closure and hands that to Add; Step then calls the closure with eased
 * progress until the time is up, and Finish applies the end value and runs the completion
 * callback. Ending a tween only sets its done flag; the entry itself is erased at the end of the
 * outermost Step, so finished entries can still be in the list when other methods search it.
 */
#include "engine/Tween.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"

namespace tolvani::engine {

float ApplyEase(Ease ease, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
        case Ease::OutCubic: return 1 - std::pow(1 - t, 3.0f);
        // Overshoots before it settles: t = 0.5 gives 1 - 0.338 + 0.425, about 1.088, while t = 0
        // and t = 1 still give 0 and 1. Closures must therefore accept progress above 1.
        case Ease::OutBack: {
            const float c1 = 1.70158f, c3 = c1 + 1;
            return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
        }
    }
    return t;
}

TweenHandle TweenRunner::Add(Element& target, double duration, Ease ease, std::function<void(float)> apply,
                             std::function<void()> onComplete) {
    // Both callbacks run before the caller has its handle. Nothing is stored, so the returned id
    // matches no tween: IsActive reports false and Own does nothing.
    if (completeAtCreation_) {
        try {
            if (apply) apply(1.0f);
            if (onComplete) onComplete();
        } catch (const std::exception& e) {
            Log::Error(std::string("tween failed: ") + e.what());
        }
        return TweenHandle{nextId_++};
    }
    // The start is the time last given to SetTime or Step, and nothing is applied until the next
    // Step. A negative duration becomes 0, which completes on that Step.
    auto tween = std::make_unique<Tween>(
        Tween{nextId_++, Weak<Element>(&target), now_, std::max(0.0, duration), ease, std::move(apply), std::move(onComplete)});
    TweenHandle handle{tween->id};
    tweens_.push_back(std::move(tween));
    return handle;
}

TweenHandle TweenRunner::LocalMove(Element& target, Vec2 to, double duration, Ease ease, std::function<void()> done) {
    Weak<Element> weak(&target);
    // The start value is read at creation, not on the first step. If two moves run on one element,
    // both write it in each Step and the one added later wins.
    const Vec2 from = target.localPosition;
    return Add(target, duration, ease, [weak, from, to](float t) {
        if (Element* e = weak.Get()) e->localPosition = Lerp(from, to, t);
    }, std::move(done));
}

TweenHandle TweenRunner::Move(Element& target, Vec2 worldTo, double duration, Ease ease, std::function<void()> done) {
    Weak<Element> weak(&target);
    const Vec2 from = target.WorldPosition();
    return Add(target, duration, ease, [weak, from, worldTo](float t) {
        if (Element* e = weak.Get()) e->SetWorldPosition(Lerp(from, worldTo, t));
    }, std::move(done));
}

TweenHandle TweenRunner::ScaleTo(Element& target, Vec2 to, double duration, Ease ease, std::function<void()> done) {
    Weak<Element> weak(&target);
    const Vec2 from = target.scale;
    return Add(target, duration, ease, [weak, from, to](float t) {
        if (Element* e = weak.Get()) e->scale = Lerp(from, to, t);
    }, std::move(done));
}

TweenHandle TweenRunner::PunchScale(Element& target, Vec2 punch, double duration, int vibrato, float elasticity) {
    // Must run before the scale is read below. Finishing the old punch restores its base; without
    // that, a punch begun at scale 1.0 and caught at 1.2 would make 1.2 the new resting scale.
    for (auto& tween : tweens_)
        if (tween->punch && !tween->done && tween->target.Get() == &target) Finish(*tween, true);
    Weak<Element> weak(&target);
    const Vec2 base = target.scale;
    TweenHandle handle = Add(target, duration, Ease::Linear, [weak, base, punch, vibrato, elasticity](float t) {
        Element* e = weak.Get();
        if (!e) return;
        if (t >= 1) {
            e->scale = base;
            return;
        }
        // The swing is made of vibrato half-waves under a falling envelope, and a higher
        // elasticity makes it fade sooner. With vibrato 10, elasticity 1 and t = 0.05 the sine is
        // 1 and the decay 0.95 squared, 0.9025, so a punch of 0.2 on scale 1 gives about 1.18.
        const float decay = std::pow(1 - t, 1 + std::max(0.0f, elasticity));
        const float swing = std::sin(t * 3.14159265f * std::max(1, vibrato)) * decay;
        e->scale = base + punch * swing;
    }, {});
    // The id check matters when tweens complete at creation: nothing was added then, and the last
    // entry would be some other tween.
    if (!tweens_.empty() && tweens_.back()->id == handle.id) tweens_.back()->punch = true;
    return handle;
}

TweenHandle TweenRunner::ColorTo(Element& target, Color to, double duration, Ease ease, std::function<void()> done) {
    Weak<Element> weak(&target);
    const Color from = target.color;
    return Add(target, duration, ease, [weak, from, to](float t) {
        if (Element* e = weak.Get()) e->color = Lerp(from, to, t);
    }, std::move(done));
}

TweenHandle TweenRunner::Fade(Element& target, float alpha, double duration, Ease ease, std::function<void()> done) {
    // The red, green and blue of this moment become part of the end value, so a colour set
    // elsewhere during the fade is overwritten.
    return ColorTo(target, target.color.WithAlpha(alpha), duration, ease, std::move(done));
}

TweenHandle TweenRunner::Fill(Image& target, float to, double duration, Ease ease, std::function<void()> done) {
    Weak<Image> weak(&target);
    const float from = target.fillAmount;
    return Add(target, duration, ease, [weak, from, to](float t) {
        if (Image* e = weak.Get()) e->fillAmount = from + (to - from) * t;
    }, std::move(done));
}

TweenHandle TweenRunner::Custom(Element& target, double duration, std::function<void(float)> apply, Ease ease,
                                std::function<void()> done) {
    return Add(target, duration, ease, std::move(apply), std::move(done));
}

void TweenRunner::Finish(Tween& tween, bool complete) {
    if (tween.done) return;
    // Set before the callbacks, so that one that kills this same tween returns at once and the
    // completion cannot run twice.
    tween.done = true;
    if (!complete || !tween.target) return;
    try {
        // The end value goes in first, so onComplete already sees it; if apply throws, onComplete
        // is skipped.
        if (tween.apply) tween.apply(ApplyEase(tween.ease, 1));
        if (tween.onComplete) tween.onComplete();
    } catch (const std::exception& e) {
        Log::Error(std::string("tween completion failed: ") + e.what());
    }
}

void TweenRunner::Kill(TweenHandle handle, bool complete) {
    for (auto& tween : tweens_)
        if (tween->id == handle.id) Finish(*tween, complete);
}

void TweenRunner::KillAll(const Element* target, bool complete) {
    // Matches by element alone, whichever owner the tween has.
    for (auto& tween : tweens_)
        if (!tween->done && tween->target.Get() == target) Finish(*tween, complete);
}

TweenRunner::~TweenRunner() {
    for (const TaskOwner* owner : owners_) owner->Forget(this);
}

void TweenRunner::Own(TweenHandle handle, const TaskOwner& owner) {
    // The tween asked for is nearly always the one just added.
    for (auto it = tweens_.rbegin(); it != tweens_.rend(); ++it) {
        if ((*it)->id != handle.id) continue;
        if ((*it)->done) return;
        (*it)->owner = &owner;
        // One entry per owner, however many tweens it has here; this list and the owner's runner
        // list are filled together.
        if (std::find(owners_.begin(), owners_.end(), &owner) == owners_.end()) {
            owners_.push_back(&owner);
            owner.Enlist(this);
        }
        return;
    }
}

void TweenRunner::KillOwnedBy(const TaskOwner& owner) {
    // Bypasses Finish, so no callback of the dying owner runs. The closures and what they captured
    // stay in memory until the next outermost Step ends.
    for (auto& tween : tweens_)
        if (tween->owner == &owner) tween->done = true;
}

void TweenRunner::KillEverything() {
    for (auto& tween : tweens_) tween->done = true;
}

bool TweenRunner::IsActive(TweenHandle handle) const {
    return std::any_of(tweens_.begin(), tweens_.end(), [&](const auto& t) { return t->id == handle.id && !t->done; });
}

std::size_t TweenRunner::Count() const {
    return static_cast<std::size_t>(std::count_if(tweens_.begin(), tweens_.end(), [](const auto& t) { return !t->done; }));
}

void TweenRunner::Step(double now) {
    now_ = now;
    ++stepping_;
    // Taken before the loop, so tweens added by callbacks wait for the next Step.
    const std::size_t count = tweens_.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Refers to the heap object, not the vector slot, so it stays valid when a callback adds a
        // tween and the vector grows.
        Tween& tween = *tweens_[i];
        if (tween.done) continue;
        if (!tween.target) {
            tween.done = true;
            continue;
        }
        // A tween started at 2.0 with duration 0.5 is at 0.2 when now is 2.1, which OutQuad turns
        // into 0.36. Zero duration is handled apart to avoid dividing by it.
        const double progress = tween.duration <= 0 ? 1.0 : (now_ - tween.start) / tween.duration;
        if (progress >= 1.0) {
            Finish(tween, true);
            continue;
        }
        try {
            if (tween.apply) tween.apply(ApplyEase(tween.ease, static_cast<float>(std::max(0.0, progress))));
        } catch (const std::exception& e) {
            Log::Error(std::string("tween failed: ") + e.what());
            // A tween whose apply threw is dropped without its completion callback, so the error
            // is not logged again every frame.
            tween.done = true;
        }
    }
    --stepping_;
    // If a callback calls Step again, the inner call must not erase entries that the outer loop
    // still indexes.
    if (!stepping_) std::erase_if(tweens_, [](const auto& t) { return t->done; });
}

}  // namespace tolvani::engine
