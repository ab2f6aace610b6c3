#pragma once
// One WebSocket connection of WebSocketTransport, on the thread that runs the transport's loop.
// Internal to net/.
//
// The plain and the TLS sessions are one template, explicitly instantiated in a file each
// (WebSocketSessionPlain.cpp, WebSocketSessionTls.cpp): Beast is the costliest code of the build
// to compile, and this keeps it out of every other file and lets the two halves build in parallel.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "net/SocketIoTransport.h"
#include "net/SocketUrl.h"

namespace boost::asio {
class io_context;
namespace ssl {
class context;
}
}  // namespace boost::asio

namespace tolvani::net {

class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
public:
    virtual ~WebSocketSession() = default;
    virtual void Start() = 0;
    virtual void Send(std::string frame) = 0;
    virtual void Close() = 0;
    virtual void Abort() = 0;
};

struct WebSocketSessionSetup {
    boost::asio::io_context& io;
    boost::asio::ssl::context* tls;  // secure sessions only; null for plain ones
    SocketUrl url;
    std::uint64_t generation = 0;
    std::shared_ptr<TransportEvents> queue;
    std::size_t maxFrameBytes = 0;
    // Binary sessions (the voice relay) send binary messages, pass every message on as it came and
    // report the peer's close reason; text sessions (Socket.IO) answer Engine.IO pings themselves.
    bool binaryFrames = false;
};

std::shared_ptr<WebSocketSession> MakePlainWebSocketSession(WebSocketSessionSetup setup);
std::shared_ptr<WebSocketSession> MakeTlsWebSocketSession(WebSocketSessionSetup setup);

}  // namespace tolvani::net
