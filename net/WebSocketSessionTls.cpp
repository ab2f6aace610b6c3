// The wss:// half of the WebSocket sessions (see WebSocketSession.h): the connection's set-up
// and end. Reading and writing are in WebSocketSessionTlsTraffic.cpp.
#include "net/WebSocketSessionTemplate.h"

namespace tolvani::net {

using TlsSession = WebSocketSessionOf<true>;
using ErrorCode = websocket_detail::beast::error_code;

template TlsSession::WebSocketSessionOf(WebSocketSessionSetup);
template void TlsSession::Start();
template void TlsSession::Send(std::string);
template void TlsSession::Close();
template void TlsSession::Abort();
template void TlsSession::Report(TransportEvent::Kind, std::string);
template void TlsSession::Finish(std::string);
template void TlsSession::OnResolve(const std::string&, HostResolver::Endpoints);
template void TlsSession::OnConnect(ErrorCode);
template void TlsSession::OnTlsHandshake(ErrorCode);
template void TlsSession::StartWebSocket();
template void TlsSession::OnWebSocketHandshake(ErrorCode);
template void TlsSession::SendClose();

std::shared_ptr<WebSocketSession> MakeTlsWebSocketSession(WebSocketSessionSetup setup) {
    return std::make_shared<TlsSession>(std::move(setup));
}

}  // namespace tolvani::net
