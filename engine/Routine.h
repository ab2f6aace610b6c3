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

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
    const void* owner = nullptr;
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

    // Runs the routine at once up to its first wait. `owner` groups tasks for StopAll.
    RoutineHandle Start(Routine routine, const void* owner = nullptr, std::string name = {});
    // Runs `action` once after `seconds`, on the frame thread.
    RoutineHandle Delay(double seconds, std::function<void()> action, const void* owner = nullptr);

    void Stop(RoutineHandle handle);
    void StopAll(const void* owner);
    void StopEverything();
    bool IsRunning(RoutineHandle handle) const;
    std::size_t Count() const;

    // Resumes every task whose wait is over. `now` is the frame's time in seconds.
    void Step(double now);
    // Resumes the tasks that wait for the end of the frame (after drawing).
    void StepEndOfFrame();

    double Now() const { return now_; }
    // The time of the frame being run, set before the behaviours update: a routine started from a
    // behaviour's Start or Update measures its waits from this frame, not from the runner's last
    // step (which, for a scene just loaded, is no step at all).
    void SetTime(double now) { now_ = now; }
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
    void Resume(RoutineTask& task);
    void Destroy(RoutineTask& task);
    void Compact();

    std::vector<std::unique_ptr<RoutineTask>> tasks_;
    std::uint64_t nextId_ = 1;
    std::uint64_t frame_ = 0;
    double now_ = 0;
    int stepping_ = 0;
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
