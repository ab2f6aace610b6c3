/*
 * A mutex-guarded queue between the network thread and its consumer, which keeps a running byte
 * total beside the events. Push wakes the waiters on a single condition variable, and each waiter
 * checks its own condition under the lock.
 */
#include <algorithm>

#include "net/SocketIoTransport.h"

namespace tolvani::net {

// A bound of zero would make Full() hold on an empty queue, so reading could never start.
TransportEventQueue::TransportEventQueue(std::size_t maxEvents, std::size_t maxBytes)
    : maxEvents_(std::max<std::size_t>(maxEvents, 1)), maxBytes_(std::max<std::size_t>(maxBytes, 1)) {}

void TransportEventQueue::Push(TransportEvent event) {
    {
        std::lock_guard lock(mutex_);
        bytes_ += event.text.size();
        peakBytes_ = std::max(peakBytes_, bytes_);
        events_.push_back(std::move(event));
    }
    arrived_.notify_all();
}

std::optional<TransportEvent> TransportEventQueue::Pop() {
    std::lock_guard lock(mutex_);
    if (events_.empty()) return std::nullopt;
    TransportEvent event = std::move(events_.front());
    events_.pop_front();
    // The text moved out with the event, so its size is the amount Push added.
    bytes_ -= event.text.size();
    return event;
}

bool TransportEventQueue::Full() const {
    std::lock_guard lock(mutex_);
    return FullLocked();
}

bool TransportEventQueue::Behind() const {
    std::lock_guard lock(mutex_);
    // Rounded up so that a bound of 1 gives a threshold of 1; plain halving would give 0 and call
    // an empty queue behind.
    return events_.size() >= (maxEvents_ + 1) / 2 || bytes_ >= (maxBytes_ + 1) / 2;
}

std::size_t TransportEventQueue::Count() const {
    std::lock_guard lock(mutex_);
    return events_.size();
}

std::size_t TransportEventQueue::Bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::size_t TransportEventQueue::PeakBytes() const {
    std::lock_guard lock(mutex_);
    return peakBytes_;
}

bool TransportEventQueue::WaitForEvents(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [this] { return !events_.empty(); });
}

bool TransportEventQueue::WaitUntilFull(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [this] { return FullLocked(); });
}

}  // namespace tolvani::net
