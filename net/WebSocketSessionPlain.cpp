// The ws:// half of the WebSocket sessions (see WebSocketSession.h).
#include "net/WebSocketSessionTemplate.h"

namespace tolvani::net {

template class WebSocketSessionOf<false>;

std::shared_ptr<WebSocketSession> MakePlainWebSocketSession(WebSocketSessionSetup setup) {
    return std::make_shared<WebSocketSessionOf<false>>(std::move(setup));
}

}  // namespace tolvani::net
