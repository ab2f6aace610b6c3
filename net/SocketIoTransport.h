#pragma once
// The I/O side of a Socket.IO client: one WebSocket at a time.
//
// The client calls Open, Send, Close and Abort; the transport reports what happens by pushing
// events into the client's backlog, tagged with the generation given to Open, so that late news
// of an abandoned connection is recognised and dropped. The transport answers Engine.IO pings
// itself, at once, and still reports each ping so the client can watch the connection.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/SocketUrl.h"

namespace tolvani::net {

struct TransportEvent {
    enum class Kind { Opened, Text, Closed };
    Kind kind = Kind::Text;
    std::uint64_t generation = 0;
    // The frame for Text; the reason for Closed.
    std::string text;
    std::chrono::system_clock::time_point arrival;
    // Set for a frame that came as a binary WebSocket message (sessions opened for binary frames).
    bool binary = false;
};

// Where a transport's sessions report to. A push is always taken (a frame already read cannot be
// put back), but a session stops reading while Full() holds, so the server meets TCP
// back-pressure instead of the client growing without end.
class TransportEvents {
public:
    virtual ~TransportEvents() = default;
    virtual void Push(TransportEvent event) = 0;
    virtual bool Full() const = 0;
};

// Events received and not yet handled by a client whose connection runs on the same thread as
// the client (a NetworkLoop): bounded by count and bytes, with no locking.
class TransportBacklog final : public TransportEvents {
public:
    static constexpr std::size_t kDefaultMaxEvents = 4096;
    static constexpr std::size_t kDefaultMaxBytes = 4u << 20;

    explicit TransportBacklog(std::size_t maxEvents = kDefaultMaxEvents, std::size_t maxBytes = kDefaultMaxBytes);

    void Push(TransportEvent event) override;
    // The oldest waiting event, if any.
    std::optional<TransportEvent> Pop();
    bool Full() const override { return events_.size() >= maxEvents_ || bytes_ >= maxBytes_; }
    // At least half full: the client is not catching up (a burst soon drops below this).
    bool Behind() const { return events_.size() >= (maxEvents_ + 1) / 2 || bytes_ >= (maxBytes_ + 1) / 2; }
    std::size_t Count() const { return events_.size(); }
    std::size_t Bytes() const { return bytes_; }
    // The most bytes that were ever waiting at once.
    std::size_t PeakBytes() const { return peakBytes_; }

private:
    const std::size_t maxEvents_;
    const std::size_t maxBytes_;
    std::deque<TransportEvent> events_;
    std::size_t bytes_ = 0;
    std::size_t peakBytes_ = 0;
};

// The same bounds between a transport's own I/O thread and the thread that polls it (the voice
// relay, which is paced by the audio device rather than by frames).
class TransportEventQueue final : public TransportEvents {
public:
    static constexpr std::size_t kDefaultMaxEvents = 4096;
    static constexpr std::size_t kDefaultMaxBytes = 4u << 20;

    explicit TransportEventQueue(std::size_t maxEvents = kDefaultMaxEvents, std::size_t maxBytes = kDefaultMaxBytes);

    void Push(TransportEvent event) override;
    // The oldest waiting event, if any.
    std::optional<TransportEvent> Pop();
    bool Full() const override;
    // At least half full: the frame thread is not catching up (a burst soon drops below this).
    bool Behind() const;
    std::size_t Count() const;
    std::size_t Bytes() const;
    // The most bytes that were ever waiting at once.
    std::size_t PeakBytes() const;
    // Blocks until an event is waiting or the time is up; for tests and tools that have no frame loop.
    bool WaitForEvents(std::chrono::milliseconds timeout) const;
    // Blocks until Full() holds or the time is up; for tests of a client that falls behind.
    bool WaitUntilFull(std::chrono::milliseconds timeout) const;

private:
    bool FullLocked() const { return events_.size() >= maxEvents_ || bytes_ >= maxBytes_; }

    const std::size_t maxEvents_;
    const std::size_t maxBytes_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::deque<TransportEvent> events_;
    std::size_t bytes_ = 0;
    std::size_t peakBytes_ = 0;
};

class SocketIoTransport {
public:
    virtual ~SocketIoTransport() = default;
    // Starts connecting; reports Opened once the WebSocket is up, Text for each frame, and Closed
    // exactly once when the connection or the attempt ends (unless aborted).
    virtual void Open(std::uint64_t generation, const SocketUrl& url) = 0;
    virtual void Send(std::uint64_t generation, std::string frame) = 0;
    // Sends what is queued, then closes the WebSocket politely.
    virtual void Close(std::uint64_t generation) = 0;
    // Drops the connection at once; no further events of this generation matter.
    virtual void Abort(std::uint64_t generation) = 0;
};

}  // namespace tolvani::net
