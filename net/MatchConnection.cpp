/*
 * Chains live connections through one file-level pointer: the constructor saves the pointer it
 * replaces, and the destructor puts it back only if this connection is still the current one.
 */
#include "net/MatchConnection.h"

namespace tolvani::net {
namespace {
// Frame-thread only, like everything that touches the connection.
MatchConnection* current = nullptr;
}  // namespace

MatchConnection::MatchConnection(std::unique_ptr<SocketIoClient> client) : client_(std::move(client)), previous_(current) {
    current = this;
}

MatchConnection::~MatchConnection() {
    if (current == this) current = previous_;
}

MatchConnection* MatchConnection::Find() { return current; }

void MatchConnection::EnsureConnected() {
    ConnectionState state = client_->State();
    // Reconnecting is left alone, so a running backoff delay is not cut short.
    if (state == ConnectionState::Idle || state == ConnectionState::Closed) client_->Connect();
}

}  // namespace tolvani::net
