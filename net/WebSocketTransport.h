#pragma once
// The real Socket.IO transport: a WebSocket (ws or wss) on its own Asio thread.
//
// wss always verifies the server: the certificate chain against the system's authorities (or a
// CA file given for local servers), and the host name or IP address; SNI is sent for names.
// TCP_NODELAY is set, since every frame here is small and waiting to coalesce only adds latency.

#include <cstddef>
#include <memory>
#include <string>

#include "engine/Clock.h"
#include "net/SocketIoCore.h"
#include "net/SocketIoOptions.h"
#include "net/SocketIoTransport.h"

namespace tolvani::net {

class WebSocketTransport final : public SocketIoTransport {
public:
    enum class Frames { Text, Binary };
    WebSocketTransport(std::shared_ptr<TransportEventQueue> queue, const std::string& caFile, std::size_t maxFrameBytes,
                       Frames frames = Frames::Text);
    // Drops every connection at once and joins the thread; nothing is reported after it returns.
    ~WebSocketTransport() override;

    void Open(std::uint64_t generation, const SocketUrl& url) override;
    void Send(std::uint64_t generation, std::string frame) override;
    void Close(std::uint64_t generation) override;
    void Abort(std::uint64_t generation) override;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The app's client: the protocol core over a WebSocketTransport.
std::unique_ptr<SocketIoCore> CreateSocketIoClient(SocketIoOptions options, engine::Clock& clock);

}  // namespace tolvani::net
