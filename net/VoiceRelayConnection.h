#pragma once
// One connection to the voice relay: a binary WebSocket on its own I/O thread, used from the
// frame thread. Open, Send and Close never block; what happened comes out of Poll, in order.
//
// Frames are at most kMaxFrameBytes; a longer one from the relay ends the connection. The relay's
// close code and reason come with the Closed event ("closed 4001 wrong token").

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tolvani::net {

class SocketIoTransport;
class TransportEventQueue;

struct VoiceRelayEvent {
    enum class Kind { Opened, Frame, Closed };
    Kind kind = Kind::Frame;
    std::vector<std::uint8_t> bytes;  // a Frame's contents
    bool binary = true;               // false for a text message, which the relay never sends
    int closeCode = 0;                // Closed: the relay's code, 0 when the connection just broke
    std::string reason;               // Closed: why
};

class VoiceRelayConnection {
public:
    static constexpr std::size_t kMaxFrameBytes = 2048;
    static constexpr std::size_t kMaxQueuedFrames = 512;

    VoiceRelayConnection();
    ~VoiceRelayConnection();
    VoiceRelayConnection(const VoiceRelayConnection&) = delete;
    VoiceRelayConnection& operator=(const VoiceRelayConnection&) = delete;

    // Connects to ws:// or wss:// URL (path kept as given); false with `error` for an address
    // that cannot be one. An open connection is dropped first.
    bool Open(const std::string& url, std::string& error);
    void Send(std::vector<std::uint8_t> frame);
    // Sends what is queued and closes politely; no events of this connection follow.
    void Close();
    bool IsOpen() const { return open_; }
    std::vector<VoiceRelayEvent> Poll();

private:
    std::shared_ptr<TransportEventQueue> queue_;
    std::unique_ptr<SocketIoTransport> transport_;
    std::uint64_t generation_ = 0;
    bool open_ = false;
    bool active_ = false;
};

}  // namespace tolvani::net
