#pragma once
// The one source of time. The frame loop samples it once per frame; game code reads the frame's
// time from the scheduler, never from the system clock.

#include <chrono>

namespace tolvani::engine {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary start, never decreasing.
    virtual double Now() const = 0;
};

class SteadyClock final : public Clock {
public:
    SteadyClock() : start_(std::chrono::steady_clock::now()) {}
    double Now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_;
};

// Time that moves only when told: tests and --headless drive it.
class VirtualClock final : public Clock {
public:
    double Now() const override { return now_; }
    void Advance(double seconds) {
        if (seconds > 0) now_ += seconds;
    }

private:
    double now_ = 0;
};

}  // namespace tolvani::engine
