#pragma once
// A Socket.IO client with an in-process server that the test plays: no network, no threads.
//
// It is the real protocol core over a scripted transport, so buffering, acknowledgements,
// reconnection and the ping watchdog behave exactly as in the app. The network is "instant":
// Poll() keeps going until the scripted server has nothing more to say, so after Connect() one
// Poll() delivers "connect". Time moves only with the clock the test passes in: the one clock
// serves as game and network time, unless a separate network clock is given.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Clock.h"
#include "net/SocketIoCore.h"

namespace tolvani::net {

class FakeSocketIoClient final : public SocketIoCore {
public:
    struct SentEvent {
        std::string event;
        nlohmann::json data;  // null when sent without an argument
        std::optional<std::uint64_t> ackId;
    };

    explicit FakeSocketIoClient(engine::Clock& clock, SocketIoOptions options = DefaultOptions());
    FakeSocketIoClient(engine::Clock& gameClock, const engine::Clock& networkClock, SocketIoOptions options = DefaultOptions());
    ~FakeSocketIoClient() override;

    static SocketIoOptions DefaultOptions();

    void Poll() override;

    // What the client has sent to the server, in order.
    const std::vector<SentEvent>& Sent() const;
    std::vector<SentEvent> TakeSent();
    // The last event of that name, or nullptr.
    const SentEvent* LastSent(std::string_view event) const;

    // The server sends an event (delivered at the next Poll). Ignored while not connected.
    void Deliver(std::string_view event, const nlohmann::json& data);
    // The server sends a raw WebSocket text frame, well-formed or not.
    void DeliverFrame(std::string frame);
    // The transport of the connection before the current one reports late news (at the next Poll),
    // as a real transport may after the client has abandoned that connection.
    void DeliverFromAbandonedConnection(TransportEvent::Kind kind, std::string text);
    // The server acknowledges an emit; false when that id is not waiting on the server's side.
    bool Answer(std::uint64_t ackId, const nlohmann::json& data);
    // Acknowledges the most recent unanswered emit of that name.
    bool AnswerLast(std::string_view event, const nlohmann::json& data);
    // The server pings (the client's transport answers it, as the real one does).
    void Ping();
    // From now on the server also pings by itself at its interval on the network clock, as a live
    // server does (checked at each Poll).
    void KeepPinging(bool on);
    int Pongs() const;

    // The network goes: the open connection closes and attempts fail until it is restored.
    void DropConnection();
    void RestoreConnection();
    // The server closes the connection itself (an Engine.IO close), network still up.
    void ServerClose();
    // Refuse (CONNECT_ERROR with this message) or, with an empty text, accept the namespace.
    void RefuseConnections(std::string message);
    // The server stops answering attempts at all: they hang until the client's own time-out.
    void SetUnresponsive(bool unresponsive);
    // The ping settings of the open packet, in milliseconds.
    void SetPingSettings(int intervalMs, int timeoutMs);
    // Wall time as the fake sees it (stamped on every frame, read by CheckAlive); starts at now.
    void AdvanceWallClock(double seconds);
    bool ServerSideConnected() const;
    int Attempts() const;

    class Server;

private:
    FakeSocketIoClient(engine::Clock& gameClock, const engine::Clock& networkClock, SocketIoOptions options,
                       std::shared_ptr<Server> server);
    std::shared_ptr<Server> server_;
    const engine::Clock& networkClock_;
    bool keepPinging_ = false;
    double lastPing_ = 0;
};

}  // namespace tolvani::net
