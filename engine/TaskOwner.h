#pragma once
// Who started a routine or a tween, so that the work can be ended before its owner is destroyed.
//
// Every Behaviour is a TaskOwner: the routines and tweens it starts through its Routines() and
// Tweens() are its own, and the engine ends them before the behaviour goes, while the behaviour
// and its element are still whole. Code that is not a behaviour (a service on the app root) keeps
// a TaskOwner member and passes it when it starts work. A sub-owner (`TaskOwner(parent)`) groups
// some of its parent's work so that it can be stopped apart; ending the parent ends it too.
//
// Owners and runners know each other: a runner tells its owners when it is destroyed first, and
// an owner tells its runners when it is destroyed first, so neither side ever holds a dangling
// pointer. Frame thread only.

#include <vector>

namespace tolvani::engine {

class RoutineRunner;
class TweenRunner;

class TaskOwner {
public:
    TaskOwner() = default;
    explicit TaskOwner(TaskOwner& parent);
    TaskOwner(const TaskOwner&) = delete;
    TaskOwner& operator=(const TaskOwner&) = delete;
    // Ends the owner's work; owners that live inside another object should be ended by that
    // object (as the engine does for behaviours) before its other members go.
    ~TaskOwner();

    // Stops every routine and kills every tween (without completing it) that this owner and its
    // sub-owners started, in every runner. The owner may start new work afterwards.
    void EndTasks() const;

private:
    friend class RoutineRunner;
    friend class TweenRunner;

    // Which runners hold work of this owner is bookkeeping, not the owner's state, so owners
    // can be named through const references.
    void Enlist(RoutineRunner* runner) const;
    void Enlist(TweenRunner* runner) const;
    void Forget(RoutineRunner* runner) const;
    void Forget(TweenRunner* runner) const;

    mutable std::vector<RoutineRunner*> routineRunners_;
    mutable std::vector<TweenRunner*> tweenRunners_;
    TaskOwner* parent_ = nullptr;
    std::vector<TaskOwner*> children_;
};

}  // namespace tolvani::engine
