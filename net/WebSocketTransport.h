#pragma once
// The real Socket.IO transport: a WebSocket (ws or wss).
//
// Made on a NetworkLoop, it runs on the thread that polls the loop: Send starts the write at once,
// on the caller's thread, and what the sessions read waits in the client's backlog. Made without
// one (the voice relay, paced by the audio device rather than by frames), it runs a loop on a
// thread of its own and reports through a locked queue.
//
// wss always verifies the server: the certificate chain against the system's authorities (or a
// CA file given for local servers), and the host name or IP address; SNI is sent for names.
// TCP_NODELAY is set, since every frame here is small and waiting to coalesce only adds latency.

#include <cstddef>
#include <memory>
#include <string>

#include "engine/Clock.h"
#include "net/NetworkLoop.h"
#include "net/SocketIoCore.h"
#include "net/SocketIoOptions.h"
#include "net/SocketIoTransport.h"

namespace tolvani::net {

class WebSocketTransport final : public SocketIoTransport {
public:
    enum class Frames { Text, Binary };
    // On the caller's loop, reporting into `backlog`.
    WebSocketTransport(NetworkLoop& loop, std::shared_ptr<TransportBacklog> backlog, const std::string& caFile,
                       std::size_t maxFrameBytes);
    // On a thread of its own, reporting into `queue`.
    WebSocketTransport(std::shared_ptr<TransportEventQueue> queue, const std::string& caFile, std::size_t maxFrameBytes,
                       Frames frames = Frames::Text);
    // Drops every connection at once (and joins its own thread); nothing is reported after it returns.
    ~WebSocketTransport() override;

    void Open(std::uint64_t generation, const SocketUrl& url) override;
    void Send(std::uint64_t generation, std::string frame) override;
    void Close(std::uint64_t generation) override;
    void Abort(std::uint64_t generation) override;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The app's client: the protocol core over a WebSocketTransport on `loop`. Game time (the
// acknowledgements' time-outs) comes from `clock`, network time from the loop.
std::unique_ptr<SocketIoCore> CreateSocketIoClient(SocketIoOptions options, engine::Clock& clock, NetworkLoop& loop);

}  // namespace tolvani::net
