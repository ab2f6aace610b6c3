#include "net/NetworkLoop.h"

#include <boost/asio/io_context.hpp>

namespace tolvani::net {
namespace {

// One thread runs the loop and nothing is handed to it from another: Asio may leave out its
// locks altogether.
std::unique_ptr<boost::asio::io_context> MakeContext() {
    return std::make_unique<boost::asio::io_context>(BOOST_ASIO_CONCURRENCY_HINT_UNSAFE);
}

}  // namespace

NetworkLoop::NetworkLoop() : io_(MakeContext()) {}

NetworkLoop::NetworkLoop(const engine::Clock& networkClock) : networkClock_(&networkClock), io_(MakeContext()) {}

NetworkLoop::~NetworkLoop() = default;

std::size_t NetworkLoop::Poll() {
    if (io_->stopped()) io_->restart();
    return RunReady();
}

std::size_t NetworkLoop::Wait(std::chrono::microseconds timeout) {
    if (io_->stopped()) io_->restart();
    // One piece of news is enough for a waiter, who looks at it and comes back: looking for more
    // at once would cost another trip to the kernel for every answer.
    std::size_t ran = io_->run_one_for(timeout);
    budgetStart_ = budgetClock_->Now();
    return ran;
}

std::size_t NetworkLoop::RunReady() {
    budgetStart_ = budgetClock_->Now();
    std::size_t ran = 0;
    while (io_->poll_one() > 0) {
        ++ran;
        if (budgetClock_->Now() - budgetStart_ >= budgetSeconds_) break;
    }
    return ran;
}

}  // namespace tolvani::net
