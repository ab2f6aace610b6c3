// The wss:// half of the WebSocket sessions (see WebSocketSession.h).
#include "net/WebSocketSessionTemplate.h"

namespace tolvani::net {

template class WebSocketSessionOf<true>;

std::shared_ptr<WebSocketSession> MakeTlsWebSocketSession(WebSocketSessionSetup setup) {
    return std::make_shared<WebSocketSessionOf<true>>(std::move(setup));
}

}  // namespace tolvani::net
