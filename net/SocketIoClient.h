#pragma once
// The client side of one Socket.IO connection, as game code sees it.
//
// Threading: every method is called on the frame thread, and every handler, acknowledgement and
// failure callback runs on the frame thread, inside Poll() (which the frame loop calls at the start
// of each frame) or inside the call that caused it. Nothing of the caller's runs on a network thread.
//
// Events: "connect" each time the connection opens (data null), "disconnect" when an open
// connection drops (data: the reason text), "connect_error" when an attempt fails (data: an object
// with "message", or what the server sent with its refusal). A handler gets the event's first
// argument, or null when it had none.
//
// Emits while disconnected wait in a bounded buffer and go out after the next connect. When the
// connection drops, acknowledgements of emits already sent will never come: they are dropped, and
// their failure callbacks (when given) run with AckOutcome::Dropped.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "engine/Routine.h"
#include "net/EventHandlers.h"
#include "net/PendingAcks.h"
#include "net/Subscription.h"

namespace tolvani::net {

enum class ConnectionState {
    Idle,          // never asked to connect
    Connecting,    // an attempt is under way
    Connected,     // the default namespace is joined
    Reconnecting,  // waiting for the next attempt
    Closed,        // closed on purpose; nothing happens until Connect()
};

struct AckReply {
    AckOutcome outcome = AckOutcome::Dropped;
    // The acknowledgement's first argument (null when it had none, or when it did not come).
    nlohmann::json data;
};

class SocketIoClient {
public:
    virtual ~SocketIoClient() = default;

    // Starts connecting, and from then on reconnects by itself after every drop until Close().
    virtual void Connect() = 0;
    // Closes on purpose: no reconnection; waiting acknowledgements and buffered emits are dropped.
    virtual void Close() = 0;
    virtual ConnectionState State() const = 0;
    bool IsConnected() const { return State() == ConnectionState::Connected; }

    virtual Subscription On(std::string event, EventHandler handler) = 0;
    // Removes every handler of the event.
    virtual void Off(std::string_view event) = 0;

    // `data` is the single argument (usually a JSON object); null sends the event without one. It is
    // written out at once while connected, and copied only when the emit has to wait for a connection.
    virtual void Emit(std::string event, const nlohmann::json& data) = 0;
    virtual void Emit(std::string event, const nlohmann::json& data, AckHandler onAck, AckOptions options = {}) = 0;
    // For timed sequences: `co_await client.EmitWithAck(...)`. The promise is always kept: with the
    // answer, or with TimedOut or Dropped.
    engine::Promise<AckReply> EmitWithAck(std::string event, const nlohmann::json& data, double timeoutSeconds = 0);

    // Runs what the network has delivered since the last call: events, acknowledgements, time-outs,
    // reconnection. Called once at the start of every frame.
    virtual void Poll() = 0;
    // The app is back from the background: a connection that has not heard a ping within the
    // server's interval plus time-out, by wall time, is treated as lost.
    virtual void CheckAlive() = 0;
};

}  // namespace tolvani::net
