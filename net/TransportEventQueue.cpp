#include "net/SocketIoTransport.h"

namespace tolvani::net {

void TransportEventQueue::Push(TransportEvent event) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    arrived_.notify_all();
}

void TransportEventQueue::DrainInto(std::vector<TransportEvent>& out) {
    std::lock_guard lock(mutex_);
    if (out.empty()) {
        out.swap(events_);
    } else {
        for (auto& event : events_) out.push_back(std::move(event));
        events_.clear();
    }
}

bool TransportEventQueue::WaitForEvents(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [this] { return !events_.empty(); });
}

}  // namespace tolvani::net
