/*
 * Links an owner to its sub-owners and to the runners that hold its work, and ends that work
 * through those links. Enlist and Forget keep the runner lists, EndTasks walks them and then goes
 * down into the sub-owners, and the destructor ends the work before it unhooks itself from both
 * sides.
 */
#include "engine/TaskOwner.h"

#include <algorithm>

#include "engine/Routine.h"
#include "engine/Tween.h"

namespace tolvani::engine {

TaskOwner::TaskOwner(TaskOwner& parent) : parent_(&parent) { parent.children_.push_back(this); }

TaskOwner::~TaskOwner() {
    // Has to come first: it walks the runner lists and child links that the lines below take
    // apart.
    EndTasks();
    // Sub-owners usually die with their parent's object; whichever goes first unhooks the other.
    for (TaskOwner* child : children_) child->parent_ = nullptr;
    if (parent_) std::erase(parent_->children_, this);
    for (RoutineRunner* runner : routineRunners_) runner->ForgetOwner(this);
    for (TweenRunner* runner : tweenRunners_) runner->ForgetOwner(this);
}

void TaskOwner::EndTasks() const {
    // Copies: stopping a routine runs its locals' destructors, which may start or stop work.
    const auto routines = routineRunners_;
    for (RoutineRunner* runner : routines) runner->StopAll(*this);
    const auto tweens = tweenRunners_;
    for (TweenRunner* runner : tweens) runner->KillOwnedBy(*this);
    for (const TaskOwner* child : children_) child->EndTasks();
}

// Each runner is listed once, and EndTasks leaves it listed, so work started there later is found
// too.
void TaskOwner::Enlist(RoutineRunner* runner) const {
    if (std::find(routineRunners_.begin(), routineRunners_.end(), runner) == routineRunners_.end())
        routineRunners_.push_back(runner);
}

void TaskOwner::Enlist(TweenRunner* runner) const {
    if (std::find(tweenRunners_.begin(), tweenRunners_.end(), runner) == tweenRunners_.end())
        tweenRunners_.push_back(runner);
}

void TaskOwner::Forget(RoutineRunner* runner) const { std::erase(routineRunners_, runner); }
void TaskOwner::Forget(TweenRunner* runner) const { std::erase(tweenRunners_, runner); }

}  // namespace tolvani::engine
