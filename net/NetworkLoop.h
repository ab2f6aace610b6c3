#pragma once
// The app's one I/O loop for the match server's Socket.IO connections: reads, writes, timers and
// TLS handshakes of every connection made on it run on the thread that polls it (the frame
// thread), with no network thread and no locking. The frame loop calls Poll() once a frame; tools
// without a frame loop block in Wait() for the network's news instead.
//
// Only name resolution, which the system offers only as a blocking call, runs on a helper thread
// of its own, once per connection attempt to a host given by name.

#include <chrono>
#include <cstddef>
#include <memory>

#include "engine/Clock.h"

namespace boost::asio {
class io_context;
}

namespace tolvani::net {

class NetworkLoop {
public:
    // Network timers (ping time-out, connect time-out, reconnection, flood) run on `networkClock`:
    // real time unless a test gives a virtual clock. Game timers never run on it.
    NetworkLoop();
    explicit NetworkLoop(const engine::Clock& networkClock);
    NetworkLoop(const NetworkLoop&) = delete;
    NetworkLoop& operator=(const NetworkLoop&) = delete;
    // Connections made on the loop must be gone first.
    ~NetworkLoop();

    // Starts the frame's network budget and runs what is ready (completed reads and writes, due
    // timers) without waiting, until nothing is or the budget is spent: what is left waits for the
    // next frame, and nothing more is read meanwhile. The clients made on the loop handle what
    // was read within what is left of the same budget. Returns the number of handlers run.
    std::size_t Poll();
    // Blocks until the network has news or the time is up and runs the first handler that is
    // ready (what else is ready waits for the next Wait or Poll); the budget starts afresh then.
    std::size_t Wait(std::chrono::microseconds timeout);

    const engine::Clock& NetworkClock() const { return *networkClock_; }
    void SetBudgetSeconds(double seconds) { budgetSeconds_ = seconds; }
    double BudgetSeconds() const { return budgetSeconds_; }
    // The real time the budget is measured with (a steady clock unless set), and when the
    // current frame's budget started on it.
    void SetBudgetClock(const engine::Clock& clock) { budgetClock_ = &clock; }
    const engine::Clock& BudgetClock() const { return *budgetClock_; }
    const double* BudgetStart() const { return &budgetStart_; }

    boost::asio::io_context& Context() { return *io_; }

    static constexpr double kDefaultBudgetSeconds = 0.004;

private:
    std::size_t RunReady();

    engine::SteadyClock steady_;
    const engine::Clock* networkClock_ = &steady_;
    const engine::Clock* budgetClock_ = &steady_;
    double budgetSeconds_ = kDefaultBudgetSeconds;
    double budgetStart_ = 0;
    std::unique_ptr<boost::asio::io_context> io_;
};

}  // namespace tolvani::net
