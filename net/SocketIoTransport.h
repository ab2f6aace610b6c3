#pragma once
// The I/O side of a Socket.IO client: one WebSocket at a time, run on the transport's own thread.
//
// The client calls Open, Send, Close and Abort from the frame thread; the transport reports what
// happens by pushing events into the queue, tagged with the generation given to Open, so that
// late news of an abandoned connection is recognised and dropped. The transport answers Engine.IO
// pings itself, at once, and still reports each ping so the client can watch the connection.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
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
};

class TransportEventQueue {
public:
    void Push(TransportEvent event);
    void DrainInto(std::vector<TransportEvent>& out);
    // Blocks until an event is waiting or the time is up; for tests and tools that have no frame loop.
    bool WaitForEvents(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<TransportEvent> events_;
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
