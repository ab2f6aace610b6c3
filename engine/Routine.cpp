/*
 * Runs coroutine tasks from a frame loop. Start and Step hand a task to Resume, which makes it the
 * thread's current one and enters its innermost frame. An awaiter then calls SuspendCurrent, which
 * writes the wait into that task's record, and a later Step or StepEndOfFrame compares the record
 * with the clock or the frame number. The counter stepping_ keeps finished records in the list
 * until the outermost pass ends, so indexes and references held further up the stack stay valid.
 */
#include "engine/Routine.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "engine/Log.h"

namespace tolvani::engine {
namespace {

thread_local RoutineRunner* currentRunner = nullptr;
thread_local RoutineTask* currentTask = nullptr;

// Restores the thread's current task when a nested Start or Resume returns.
class CurrentScope {
public:
    CurrentScope(RoutineRunner* runner, RoutineTask* task)
        : savedRunner_(currentRunner), savedTask_(currentTask) {
        currentRunner = runner;
        currentTask = task;
    }
    ~CurrentScope() {
        currentRunner = savedRunner_;
        currentTask = savedTask_;
    }

private:
    RoutineRunner* savedRunner_;
    RoutineTask* savedTask_;
};

// The action is a by-value parameter, so it lives in the coroutine frame until the wait is over or
// the task is stopped.
Routine DelayedAction(double seconds, std::function<void()> action) {
    co_await Seconds(seconds);
    action();
}

}  // namespace

namespace detail {

// Returning false makes co_await go straight on, so a routine outside a runner continues without
// the wait instead of hanging.
bool SuspendCurrent(std::coroutine_handle<> at, WaitKind kind, double seconds, std::function<bool()> condition) {
    RoutineTask* task = currentTask;
    RoutineRunner* runner = currentRunner;
    if (!task || !runner) {
        Log::Error("a routine waited outside a runner; the wait is skipped");
        return false;
    }
    task->wait = kind;
    task->resumePoint = at;
    // Counted from the runner's time, not a wall clock: Now() at 2.0 with Seconds(0.5) gives 2.5.
    task->wakeTime = runner->Now() + seconds;
    task->waitFrame = runner->Frame();
    task->condition = std::move(condition);
    return true;
}

}  // namespace detail

RoutineRunner* RoutineRunner::Current() { return currentRunner; }
RoutineTask* RoutineRunner::CurrentTask() { return currentTask; }

RoutineRunner::~RoutineRunner() {
    StopEverything();
    for (const TaskOwner* owner : owners_) owner->Forget(this);
}

RoutineHandle RoutineRunner::Start(Routine routine, const TaskOwner* owner, std::string name) {
    // An empty handle has id 0, which no task gets because nextId_ starts at 1.
    if (!routine.Valid()) return {};
    if (owner && std::find(owners_.begin(), owners_.end(), owner) == owners_.end()) {
        owners_.push_back(owner);
        owner->Enlist(this);
    }
    auto task = std::make_unique<RoutineTask>();
    task->id = nextId_++;
    task->owner = owner;
    task->name = std::move(name);
    task->root = std::move(routine);
    // A Routine is suspended before its first statement, so the first resume enters its body.
    task->resumePoint = task->root.handle_;
    RoutineTask& started = *task;
    tasks_.push_back(std::move(task));
    // The id is copied before Compact can free the record: a routine without waits is already
    // finished by then.
    RoutineHandle handle{started.id};
    Resume(started);
    if (!stepping_) Compact();
    return handle;
}

RoutineHandle RoutineRunner::Delay(double seconds, std::function<void()> action, const TaskOwner* owner) {
    return Start(DelayedAction(seconds, std::move(action)), owner, "delayed call");
}

void RoutineRunner::Resume(RoutineTask& task) {
    if (task.finished) return;
    task.wait = WaitKind::None;
    task.condition = nullptr;
    auto point = std::exchange(task.resumePoint, {});
    task.running = true;
    {
        CurrentScope scope(this, &task);
        ++stepping_;
        point.resume();
        --stepping_;
    }
    task.running = false;
    // A finishing child passes control to its parent within the same resume, so an exception found
    // here is one the root itself did not catch.
    if (task.root.Done()) {
        if (auto error = task.root.handle_.promise().exception) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                Log::Error("routine '" + task.name + "' ended by an exception: " + e.what());
            } catch (...) {
                Log::Error("routine '" + task.name + "' ended by an unknown exception");
            }
        }
        Destroy(task);
    } else if (task.stopRequested || task.wait == WaitKind::None) {
        // A wait that never registered (an awaiter outside the protocol) would hang the task.
        Destroy(task);
    }
}

void RoutineRunner::Destroy(RoutineTask& task) {
    if (task.finished) return;
    task.finished = true;
    task.condition = nullptr;
    task.resumePoint = {};
    // Destroying the frames runs destructors of the routine's locals, which may call back into
    // this runner; the task is already marked finished, so that is safe.
    Routine dying = std::move(task.root);
    // Raised so that a destructor calling Start or Stop cannot make Compact free records under a
    // loop that is still using them.
    ++stepping_;
    dying = Routine();
    --stepping_;
}

void RoutineRunner::Stop(RoutineHandle handle) {
    if (!handle) return;
    for (auto& task : tasks_) {
        if (task->id != handle.id || task->finished) continue;
        // A running frame cannot be destroyed from inside itself; Resume acts on the flag once the
        // routine suspends.
        if (task->running) {
            task->stopRequested = true;
        } else {
            Destroy(*task);
        }
        // Destroy may have grown tasks_ through a destructor, so the loop's iterator must not be
        // advanced after it.
        break;
    }
    if (!stepping_) Compact();
}

void RoutineRunner::StopAll(const TaskOwner& owner) {
    // Indexed, with size() read anew each time: a destructor run by Destroy may start tasks and
    // reallocate the list, and new tasks of this owner are then stopped too.
    for (std::size_t i = 0; i < tasks_.size(); ++i) {
        RoutineTask& task = *tasks_[i];
        if (task.finished || task.owner != &owner) continue;
        if (task.running) {
            task.stopRequested = true;
        } else {
            Destroy(task);
        }
    }
    if (!stepping_) Compact();
}

void RoutineRunner::StopEverything() {
    for (std::size_t i = 0; i < tasks_.size(); ++i) {
        RoutineTask& task = *tasks_[i];
        if (task.finished) continue;
        if (task.running) {
            task.stopRequested = true;
        } else {
            Destroy(task);
        }
    }
    if (!stepping_) Compact();
}

bool RoutineRunner::IsRunning(RoutineHandle handle) const {
    return std::any_of(tasks_.begin(), tasks_.end(),
                       [&](const auto& task) { return task->id == handle.id && !task->finished; });
}

RoutineRunner::Wake RoutineRunner::NextWake() const {
    Wake wake{std::numeric_limits<double>::infinity()};
    for (const auto& task : tasks_) {
        if (task->finished) continue;
        if (task->wait == WaitKind::Time) wake.time = std::min(wake.time, task->wakeTime);
        if (task->wait == WaitKind::NextFrame || task->wait == WaitKind::EndOfFrame) wake.nextFrame = true;
    }
    return wake;
}

std::size_t RoutineRunner::Count() const {
    return static_cast<std::size_t>(
        std::count_if(tasks_.begin(), tasks_.end(), [](const auto& task) { return !task->finished; }));
}

void RoutineRunner::Step(double now) {
    now_ = now;
    ++frame_;
    ++stepping_;
    // Tasks started during this pass lie beyond count and are left for a later one; nothing is
    // erased meanwhile because stepping_ is raised.
    const std::size_t count = tasks_.size();
    for (std::size_t i = 0; i < count; ++i) {
        RoutineTask& task = *tasks_[i];
        if (task.finished || task.running) continue;
        bool due = false;
        switch (task.wait) {
            // The margin absorbs rounding: 0.1 + 0.2 is slightly above 0.3 in doubles, yet a step
            // at 0.3 still finds that wake time due.
            case WaitKind::Time: due = now_ + 1e-9 >= task.wakeTime; break;
            // A wait begun after Step number 7 stores 7 and is due in Step 8, where frame_ is
            // already 8.
            case WaitKind::NextFrame: due = frame_ > task.waitFrame; break;
            case WaitKind::Condition: {
                try {
                    due = task.condition && task.condition();
                } catch (const std::exception& e) {
                    Log::Error("routine '" + task.name + "' condition threw: " + e.what());
                    // due is still false after a throw, so the destroyed task is not resumed
                    // below.
                    Destroy(task);
                }
                break;
            }
            case WaitKind::EndOfFrame:
            case WaitKind::None: break;
        }
        if (due) Resume(task);
    }
    --stepping_;
    Compact();
}

void RoutineRunner::StepEndOfFrame() {
    ++stepping_;
    // A routine that waits for the end of the frame again is not resumed twice in one pass, since
    // i has moved past it.
    const std::size_t count = tasks_.size();
    for (std::size_t i = 0; i < count; ++i) {
        RoutineTask& task = *tasks_[i];
        if (!task.finished && !task.running && task.wait == WaitKind::EndOfFrame) Resume(task);
    }
    --stepping_;
    Compact();
}

void RoutineRunner::Compact() {
    if (stepping_) return;
    std::erase_if(tasks_, [](const auto& task) { return task->finished; });
}

}  // namespace tolvani::engine
