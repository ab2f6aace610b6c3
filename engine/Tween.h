#pragma once
// Tweens: values of elements animated over time. A tween holds its element weakly and ends
// quietly when the element is gone. Killing a tween leaves the value where it is, or puts it at
// the end value when asked to complete.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Element.h"
#include "engine/Elements.h"

namespace tolvani::engine {

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, OutCubic, OutBack };

float ApplyEase(Ease ease, float t);

struct TweenHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

class TweenRunner {
public:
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
        bool done = false;
        bool punch = false;
    };
    TweenHandle Add(Element& target, double duration, Ease ease, std::function<void(float)> apply,
                    std::function<void()> onComplete);
    void Finish(Tween& tween, bool complete);

    std::vector<std::unique_ptr<Tween>> tweens_;
    std::uint64_t nextId_ = 1;
    double now_ = 0;
    int stepping_ = 0;
    bool completeAtCreation_ = false;
};

}  // namespace tolvani::engine
