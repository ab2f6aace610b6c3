// The wss:// sessions' reading and writing (see WebSocketSessionTls.cpp for the rest).
#include "net/WebSocketSessionTemplate.h"

namespace tolvani::net {

using TlsSession = WebSocketSessionOf<true>;
using ErrorCode = websocket_detail::beast::error_code;

template void TlsSession::ReadWhenThereIsRoom();
template void TlsSession::Read();
template void TlsSession::OnRead(ErrorCode);
template void TlsSession::WriteNext();
template void TlsSession::OnWrite(ErrorCode);

}  // namespace tolvani::net
