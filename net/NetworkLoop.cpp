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
    return RunReady(0);
}

std::size_t NetworkLoop::Wait(std::chrono::microseconds timeout) {
    if (io_->stopped()) io_->restart();
    std::size_t ran = io_->run_one_for(timeout);
    return RunReady(ran);
}

std::size_t NetworkLoop::RunReady(std::size_t alreadyRun) {
    const double started = budgetClock_->Now();
    std::size_t ran = alreadyRun;
    while (io_->poll_one() > 0) {
        ++ran;
        if (budgetClock_->Now() - started >= budgetSeconds_) break;
    }
    return ran;
}

}  // namespace tolvani::net
