#pragma once
// The Socket.IO protocol on the frame thread, over any transport: connection states, the
// namespace handshake, events and acknowledgements, the emit buffer, the ping watchdog and
// reconnection with backoff. The real client and the fake one differ only in their transport.
//
// Two clocks: the acknowledgements' time-outs are the game's waits and run on the game's clock;
// the heartbeat, the connect time-out, the reconnection delays and the flood watch measure the
// network and run on the network's clock (real time in the app, also when the game's clock is
// virtual, as in headless runs that play a match in a few real seconds).

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "net/ReconnectBackoff.h"
#include "net/SocketIoClient.h"
#include "net/SocketIoCodec.h"
#include "net/SocketIoOptions.h"
#include "net/SocketIoTransport.h"
#include "net/SocketUrl.h"

namespace tolvani::net {

class SocketIoCore : public SocketIoClient {
public:
    // The transport pushes into `backlog`.
    SocketIoCore(SocketIoOptions options, engine::Clock& gameClock, const engine::Clock& networkClock,
                 std::shared_ptr<TransportBacklog> backlog, std::unique_ptr<SocketIoTransport> transport);
    ~SocketIoCore() override;

    void Connect() override;
    void Close() override;
    ConnectionState State() const override { return state_; }
    Subscription On(std::string event, EventHandler handler) override;
    void Off(std::string_view event) override;
    void Emit(std::string event, const nlohmann::json& data) override;
    void Emit(std::string event, const nlohmann::json& data, AckHandler onAck, AckOptions options = {}) override;
    void Poll() override;
    void CheckAlive() override;

    std::size_t WaitingAcks() const { return acks_.Count(); }
    // Events received and not yet handled, and their bytes.
    const TransportBacklog& Backlog() const { return *queue_; }
    std::size_t BufferedEmits() const { return buffer_.size(); }
    // Seconds from now until the next reconnection attempt (0 when none is planned).
    double SecondsUntilReconnect() const;
    // The server's ping settings from the last open packet, in seconds, as kept (see SocketIoOptions).
    double PingInterval() const { return pingInterval_; }
    double PingTimeout() const { return pingTimeout_; }

    using WallClock = std::function<std::chrono::system_clock::time_point()>;
    // The wall time that CheckAlive() compares ping arrivals against (the system clock unless set).
    void SetWallClock(WallClock wallClock) { wallClock_ = std::move(wallClock); }
    // The real time that Poll() measures its budget with (a steady clock unless set), from the
    // start of each Poll.
    void SetBudgetClock(const engine::Clock& clock) {
        budgetClock_ = &clock;
        budgetStart_ = nullptr;
    }
    // Shares a budget begun earlier in the frame (by the loop that read the events): Poll() counts
    // from `*start` on `clock`, and still handles at least one event.
    void ShareBudget(const engine::Clock& clock, const double* start, double seconds) {
        budgetClock_ = &clock;
        budgetStart_ = start;
        options_.pollBudgetSeconds = seconds;
    }

protected:
    SocketIoTransport& Transport() { return *transport_; }

private:
    struct Outgoing {
        std::string event;
        nlohmann::json data;
        std::optional<std::uint64_t> ackId;
    };

    // Whatever runs a handler or a callback may destroy the client: every caller takes a Lifetime
    // before such a call and stops at once when it has expired.
    using Lifetime = std::weak_ptr<int>;
    Lifetime Watch() const { return alive_; }

    void StartAttempt();
    void HandleBacklog(const Lifetime& lifetime);
    void WatchForFlood();
    void Handle(const TransportEvent& event);
    void HandleFrame(std::string_view frame, std::chrono::system_clock::time_point arrival);
    void HandlePacket(const SocketIoPacket& packet);
    void AcceptHandshake(const EngineIoHandshake& handshake, std::chrono::system_clock::time_point arrival);
    void KeepPingSettings(std::int64_t intervalMs, std::int64_t timeoutMs);
    void Lose(const std::string& reason, const nlohmann::json* refusal = nullptr);
    void Dispatch(std::string_view event, const nlohmann::json& data) { handlers_.Dispatch(event, data); }
    void SendNow(std::string_view event, const nlohmann::json& data, std::optional<std::uint64_t> ackId);
    void FlushBuffer();

    SocketIoOptions options_;
    std::optional<SocketUrl> url_;
    std::string urlError_;
    engine::Clock& clock_;
    const engine::Clock& networkClock_;
    std::shared_ptr<TransportBacklog> queue_;
    std::unique_ptr<SocketIoTransport> transport_;
    EventHandlers handlers_;
    PendingAcks acks_;
    ReconnectBackoff backoff_;
    std::deque<Outgoing> buffer_;

    ConnectionState state_ = ConnectionState::Idle;
    std::uint64_t generation_ = 0;
    std::uint64_t nextGeneration_ = 1;
    bool engineOpen_ = false;
    double attemptStarted_ = 0;
    double reconnectAt_ = 0;
    double pingInterval_ = 25;
    double pingTimeout_ = 20;
    double lastPing_ = 0;
    std::chrono::system_clock::time_point lastPingWall_;
    std::optional<double> backlogFullSince_;
    WallClock wallClock_ = [] { return std::chrono::system_clock::now(); };
    engine::SteadyClock steadyClock_;
    const engine::Clock* budgetClock_ = &steadyClock_;
    const double* budgetStart_ = nullptr;
    // Expires when the client is destroyed; see Lifetime.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tolvani::net
