/*
 * Queues transport events oldest first, keeping a running total of their text bytes for the
 * bounds.
 */
#include <algorithm>

#include "net/SocketIoTransport.h"

namespace tolvani::net {

// A bound of 0 becomes 1; otherwise Full() would hold even when empty and reading would never
// resume.
TransportBacklog::TransportBacklog(std::size_t maxEvents, std::size_t maxBytes)
    : maxEvents_(std::max<std::size_t>(maxEvents, 1)), maxBytes_(std::max<std::size_t>(maxBytes, 1)) {}

void TransportBacklog::Push(TransportEvent event) {
    // Counted before the move below empties the text.
    bytes_ += event.text.size();
    peakBytes_ = std::max(peakBytes_, bytes_);
    events_.push_back(std::move(event));
}

std::optional<TransportEvent> TransportBacklog::Pop() {
    if (events_.empty()) return std::nullopt;
    TransportEvent event = std::move(events_.front());
    events_.pop_front();
    bytes_ -= event.text.size();
    return event;
}

}  // namespace tolvani::net
