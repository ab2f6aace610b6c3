#pragma once
// Tweens: values of elements animated over time. A tween holds its element weakly and ends
// quietly when the element is gone. Killing a tween leaves the value where it is, or puts it at
// the end value when asked to complete. A tween may also have an owner (the behaviour that
// started it, whose callbacks it may call): the owner's end kills it without completing it.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Element.h"
#include "engine/Elements.h"
#include "engine/TaskOwner.h"

namespace tolvani::engine {

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, OutCubic, OutBack };

float ApplyEase(Ease ease, float t);

struct TweenHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

class TweenRunner {
public:
    TweenRunner() = default;
    TweenRunner(const TweenRunner&) = delete;
    TweenRunner& operator=(const TweenRunner&) = delete;
    ~TweenRunner();

    TweenHandle LocalMove(Element& target, Vec2 to, double duration, Ease ease = Ease::OutQuad,
                          std::function<void()> onComplete = {});
    // Moves the element's pivot to a point of the reference canvas.
    TweenHandle Move(Element& target, Vec2 worldTo, double duration, Ease ease = Ease::OutQuad,
                     std::function<void()> onComplete = {});
    TweenHandle ScaleTo(Element& target, Vec2 to, double duration, Ease ease = Ease::OutQuad,
                        std::function<void()> onComplete = {});
    // Scale swings around its current value by `punch` and settles back. A punch still running on
    // the element is completed first, so that punches in quick succession never add up.
    TweenHandle PunchScale(Element& target, Vec2 punch, double duration, int vibrato = 10, float elasticity = 1);
    TweenHandle ColorTo(Element& target, Color to, double duration, Ease ease = Ease::Linear,
                        std::function<void()> onComplete = {});
    TweenHandle Fade(Element& target, float alpha, double duration, Ease ease = Ease::Linear,
                     std::function<void()> onComplete = {});
    TweenHandle Fill(Image& target, float to, double duration, Ease ease = Ease::Linear,
                     std::function<void()> onComplete = {});
    // Calls `apply` with the eased progress 0..1 every frame while the element lives.
    TweenHandle Custom(Element& target, double duration, std::function<void(float)> apply, Ease ease = Ease::Linear,
                       std::function<void()> onComplete = {});

    void Kill(TweenHandle handle, bool complete = false);
    void KillAll(const Element* target, bool complete = false);
    // Gives a running tween to an owner; the owner's end kills it, without completing it.
    void Own(TweenHandle handle, const TaskOwner& owner);
    void KillOwnedBy(const TaskOwner& owner);
    void KillEverything();
    bool IsActive(TweenHandle handle) const;
    std::size_t Count() const;

    // For runs where nothing is drawn and the clock jumps from wait to wait (the match simulator):
    // every tween created from now on is put at its end value and completed at once.
    void CompleteAtCreation(bool on) { completeAtCreation_ = on; }

    // The frame's time: tweens created during the frame start from it.
    void SetTime(double now) { now_ = now; }
    void Step(double now);

private:
    struct Tween {
        std::uint64_t id;
        Weak<Element> target;
        double start;
        double duration;
        Ease ease;
        std::function<void(float)> apply;  // eased progress
        std::function<void()> onComplete;
        const TaskOwner* owner = nullptr;
        bool done = false;
        bool punch = false;
    };
    TweenHandle Add(Element& target, double duration, Ease ease, std::function<void(float)> apply,
                    std::function<void()> onComplete);
    void Finish(Tween& tween, bool complete);
    friend class TaskOwner;
    void ForgetOwner(const TaskOwner* owner) { std::erase(owners_, owner); }

    std::vector<std::unique_ptr<Tween>> tweens_;
    // Owners that own tweens here, told when this runner goes first.
    std::vector<const TaskOwner*> owners_;
    std::uint64_t nextId_ = 1;
    double now_ = 0;
    int stepping_ = 0;
    bool completeAtCreation_ = false;
};

// The tweens of one owner in one runner, as a behaviour's Tweens() gives them: the same calls as
// TweenRunner's, and every tween started through it belongs to the owner.
class OwnedTweens {
public:
    OwnedTweens(TweenRunner& runner, const TaskOwner& owner) : runner_(runner), owner_(owner) {}

    TweenHandle LocalMove(Element& target, Vec2 to, double duration, Ease ease = Ease::OutQuad,
                          std::function<void()> onComplete = {}) const {
        return Owned(runner_.LocalMove(target, to, duration, ease, std::move(onComplete)));
    }
    TweenHandle Move(Element& target, Vec2 worldTo, double duration, Ease ease = Ease::OutQuad,
                     std::function<void()> onComplete = {}) const {
        return Owned(runner_.Move(target, worldTo, duration, ease, std::move(onComplete)));
    }
    TweenHandle ScaleTo(Element& target, Vec2 to, double duration, Ease ease = Ease::OutQuad,
                        std::function<void()> onComplete = {}) const {
        return Owned(runner_.ScaleTo(target, to, duration, ease, std::move(onComplete)));
    }
    TweenHandle PunchScale(Element& target, Vec2 punch, double duration, int vibrato = 10, float elasticity = 1) const {
        return Owned(runner_.PunchScale(target, punch, duration, vibrato, elasticity));
    }
    TweenHandle ColorTo(Element& target, Color to, double duration, Ease ease = Ease::Linear,
                        std::function<void()> onComplete = {}) const {
        return Owned(runner_.ColorTo(target, to, duration, ease, std::move(onComplete)));
    }
    TweenHandle Fade(Element& target, float alpha, double duration, Ease ease = Ease::Linear,
                     std::function<void()> onComplete = {}) const {
        return Owned(runner_.Fade(target, alpha, duration, ease, std::move(onComplete)));
    }
    TweenHandle Fill(Image& target, float to, double duration, Ease ease = Ease::Linear,
                     std::function<void()> onComplete = {}) const {
        return Owned(runner_.Fill(target, to, duration, ease, std::move(onComplete)));
    }
    TweenHandle Custom(Element& target, double duration, std::function<void(float)> apply, Ease ease = Ease::Linear,
                       std::function<void()> onComplete = {}) const {
        return Owned(runner_.Custom(target, duration, std::move(apply), ease, std::move(onComplete)));
    }

    void Kill(TweenHandle handle, bool complete = false) const { runner_.Kill(handle, complete); }
    void KillAll(const Element* target, bool complete = false) const { runner_.KillAll(target, complete); }
    bool IsActive(TweenHandle handle) const { return runner_.IsActive(handle); }
    void CompleteAtCreation(bool on) const { runner_.CompleteAtCreation(on); }
    TweenRunner& Runner() const { return runner_; }
    // Where a runner is wanted to look after tweens by handle (a scope that kills its tween);
    // tweens made through the runner itself have no owner.
    operator TweenRunner&() const { return runner_; }  // NOLINT: implicit on purpose

private:
    TweenHandle Owned(TweenHandle handle) const {
        runner_.Own(handle, owner_);
        return handle;
    }
    TweenRunner& runner_;
    const TaskOwner& owner_;
};

}  // namespace tolvani::engine
