#pragma once
// Timed sequences as C++20 coroutines.
//
// A Routine is lazy and move-only: it does nothing until a RoutineRunner starts it, and whoever
// holds it owns its frame. Started routines run at once up to their first wait, then resume on
// the frame thread when their wait is over (RoutineRunner::Step). A routine may co_await another
// Routine; the child runs inside the parent's task and its exceptions reach the parent.
//
// Stopping a task destroys its whole chain of frames at a safe point: immediately when it is
// suspended, or as soon as it next suspends when it stops itself while running. Waits keep their
// state in the task record, not in the awaiter, so a destroyed frame can never be resumed.
//
// A task may have an owner (a TaskOwner, usually the behaviour that started it); the owner's end
// stops it, so a routine that uses its behaviour after a wait never runs on a freed behaviour.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/TaskOwner.h"

namespace tolvani::engine {

class RoutineRunner;
struct RoutineTask;

class [[nodiscard]] Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle finished) noexcept {
            auto continuation = finished.promise().continuation;
            return continuation ? continuation : std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };

    struct promise_type {
        std::coroutine_handle<> continuation;
        std::exception_ptr exception;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        FinalAwaiter final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() noexcept { exception = std::current_exception(); }
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    bool Valid() const { return static_cast<bool>(handle_); }
    bool Done() const { return !handle_ || handle_.done(); }

    // Awaiting a child routine runs it inside the awaiting task.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept {
        handle_.promise().continuation = parent;
        return handle_;
    }
    void await_resume() const {
        if (handle_ && handle_.promise().exception) std::rethrow_exception(handle_.promise().exception);
    }

private:
    friend class RoutineRunner;
    explicit Routine(Handle handle) : handle_(handle) {}
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }

    Handle handle_;
};

// Identifies a started task. Stale handles are harmless: stopping a finished task does nothing.
struct RoutineHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

enum class WaitKind { None, Time, NextFrame, EndOfFrame, Condition };

struct RoutineTask {
    std::uint64_t id = 0;
    const TaskOwner* owner = nullptr;
    std::string name;
    Routine root;
    WaitKind wait = WaitKind::None;
    double wakeTime = 0;
    std::uint64_t waitFrame = 0;
    std::function<bool()> condition;
    std::coroutine_handle<> resumePoint;
    bool running = false;
    bool stopRequested = false;
    bool finished = false;
};

class RoutineRunner {
public:
    RoutineRunner() = default;
    RoutineRunner(const RoutineRunner&) = delete;
    RoutineRunner& operator=(const RoutineRunner&) = delete;
    ~RoutineRunner();

    // Runs the routine at once up to its first wait. The owner's end stops the task; with no
    // owner it runs until it finishes, is stopped or the runner goes.
    RoutineHandle Start(Routine routine, const TaskOwner* owner = nullptr, std::string name = {});
    // Runs `action` once after `seconds`, on the frame thread.
    RoutineHandle Delay(double seconds, std::function<void()> action, const TaskOwner* owner = nullptr);

    void Stop(RoutineHandle handle);
    // Stops the tasks of exactly this owner (not those of its sub-owners).
    void StopAll(const TaskOwner& owner);
    void StopEverything();
    bool IsRunning(RoutineHandle handle) const;
    std::size_t Count() const;

    // Resumes every task whose wait is over. `now` is the frame's time in seconds.
    void Step(double now);
    // Resumes the tasks that wait for the end of the frame (after drawing).
    void StepEndOfFrame();

    // The frame's time, before the frame's Step: waits begun earlier in the frame (by a
    // behaviour's Start, or by a scene's builder) count from it, not from the last Step.
    void SetTime(double now) { now_ = now; }
    double Now() const { return now_; }
    std::uint64_t Frame() const { return frame_; }

    // What the waiting tasks wait for, so that a virtual clock can jump straight to the next
    // moment anything happens: the earliest wake time of a timed wait (infinity when there is
    // none), and whether some task waits for the next frame (or the end of this one). Tasks that
    // wait for a condition are in neither: a condition is checked once per frame.
    struct Wake {
        double time;
        bool nextFrame = false;
    };
    Wake NextWake() const;

    // The runner and task whose code is running on this thread, for awaiters.
    static RoutineRunner* Current();
    static RoutineTask* CurrentTask();

private:
    friend class TaskOwner;
    void Resume(RoutineTask& task);
    void Destroy(RoutineTask& task);
    void Compact();
    void ForgetOwner(const TaskOwner* owner) { std::erase(owners_, owner); }

    std::vector<std::unique_ptr<RoutineTask>> tasks_;
    // Owners that have started work here, told when this runner goes first.
    std::vector<const TaskOwner*> owners_;
    std::uint64_t nextId_ = 1;
    std::uint64_t frame_ = 0;
    double now_ = 0;
    int stepping_ = 0;
};

// The routines of one owner in one runner, as a behaviour's Routines() gives them: what it starts
// is its own unless it names one of its sub-owners.
class OwnedRoutines {
public:
    OwnedRoutines(RoutineRunner& runner, const TaskOwner& owner) : runner_(runner), owner_(owner) {}

    RoutineHandle Start(Routine routine, std::string name = {}) const {
        return runner_.Start(std::move(routine), &owner_, std::move(name));
    }
    // `owner` is this owner or one of its sub-owners; null stands for this owner.
    RoutineHandle Start(Routine routine, const TaskOwner* owner, std::string name = {}) const {
        return runner_.Start(std::move(routine), owner ? owner : &owner_, std::move(name));
    }
    RoutineHandle Delay(double seconds, std::function<void()> action) const {
        return runner_.Delay(seconds, std::move(action), &owner_);
    }
    RoutineHandle Delay(double seconds, std::function<void()> action, const TaskOwner* owner) const {
        return runner_.Delay(seconds, std::move(action), owner ? owner : &owner_);
    }
    void Stop(RoutineHandle handle) const { runner_.Stop(handle); }
    // Stops the owner's own routines; its sub-owners' go on.
    void StopAll() const { runner_.StopAll(owner_); }
    void StopAll(const TaskOwner* owner) const { runner_.StopAll(owner ? *owner : owner_); }
    bool IsRunning(RoutineHandle handle) const { return runner_.IsRunning(handle); }
    RoutineRunner::Wake NextWake() const { return runner_.NextWake(); }
    double Now() const { return runner_.Now(); }
    RoutineRunner& Runner() const { return runner_; }

private:
    RoutineRunner& runner_;
    const TaskOwner& owner_;
};

// ---- Awaitables ----

namespace detail {
bool SuspendCurrent(std::coroutine_handle<> at, WaitKind kind, double seconds, std::function<bool()> condition);
}

struct Seconds {
    double seconds;
    explicit Seconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> at) const {
        return detail::SuspendCurrent(at, WaitKind::Time, seconds, {});
    }
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> at) const {
        return detail::SuspendCurrent(at, WaitKind::NextFrame, 0, {});
    }
    void await_resume() const noexcept {}
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> at) const {
        return detail::SuspendCurrent(at, WaitKind::EndOfFrame, 0, {});
    }
    void await_resume() const noexcept {}
};

// Resumes on the first frame on which the condition holds (checked once per frame).
// With GCC 12, name the awaiter (`WaitUntil ready(...); co_await ready;`) when its lambda
// captures a shared_ptr by value: written as a temporary inside the co_await expression, the
// code after the wait was seen to read the shared state as never written (a compiler fault with
// temporaries in co_await expressions; the named form works).
struct WaitUntil {
    std::function<bool()> condition;
    explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
    bool await_ready() const { return condition(); }
    bool await_suspend(std::coroutine_handle<> at) {
        return detail::SuspendCurrent(at, WaitKind::Condition, 0, std::move(condition));
    }
    void await_resume() const noexcept {}
};

// A value that arrives later (a web reply, an acknowledgement). The producer keeps a Promise and
// may outlive the waiting routine; a value set after the routine was stopped is simply dropped.
template <typename T>
class Promise {
public:
    Promise() : state_(std::make_shared<std::optional<T>>()) {}
    void Set(T value) const {
        if (!state_->has_value()) *state_ = std::move(value);
    }
    bool Ready() const { return state_->has_value(); }

    struct Awaiter {
        std::shared_ptr<std::optional<T>> state;
        bool await_ready() const noexcept { return state->has_value(); }
        bool await_suspend(std::coroutine_handle<> at) const {
            auto watched = state;
            return detail::SuspendCurrent(at, WaitKind::Condition, 0, [watched] { return watched->has_value(); });
        }
        T await_resume() const { return std::move(**state); }
    };
    Awaiter operator co_await() const { return Awaiter{state_}; }

private:
    std::shared_ptr<std::optional<T>> state_;
};

}  // namespace tolvani::engine
