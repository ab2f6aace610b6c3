/*
 * Runs one Socket.IO connection as a state machine driven by Poll(). Transport events come out of
 * the shared backlog, pass through Handle, HandleFrame and HandlePacket, and end in event handlers
 * or acknowledgement callbacks. A connection that fails or is lost goes through Lose(), which
 * plans the next attempt, and Poll() starts it when it is due. A generation number ties events to
 * the current connection; 0 means there is none. Callbacks may destroy the client, so state is
 * settled before they run, and a Lifetime is checked before members are touched again.
 */
#include "net/SocketIoCore.h"

#include <algorithm>

#include "engine/Log.h"
#include "net/SocketIoCodec.h"

namespace tolvani::net {
namespace {

using engine::Log;

// These three names are raised by the client itself, so Emit refuses them and HandlePacket ignores
// them when the server sends them.
bool IsReservedEvent(std::string_view event) {
    return event == "connect" || event == "disconnect" || event == "connect_error";
}

// Frames can be long; the development log keeps the start of each.
std::string Shorten(std::string_view text) {
    constexpr std::size_t kMax = 2000;
    if (text.size() <= kMax) return std::string(text);
    return std::string(text.substr(0, kMax)) + "...";
}

// Payloads are logged by their field names, values masked unless harmless; the start of a long
// frame is no longer JSON, and gets the free-text masking instead.
std::string FrameForLog(std::string_view frame) {
    constexpr std::size_t kMax = 2000;
    if (frame.size() <= kMax) return engine::MaskPayload(frame);
    return engine::MaskSecrets(Shorten(frame));
}

}  // namespace

SocketIoCore::SocketIoCore(SocketIoOptions options, engine::Clock& gameClock, const engine::Clock& networkClock,
                           std::shared_ptr<TransportBacklog> backlog, std::unique_ptr<SocketIoTransport> transport)
    : options_(std::move(options)),
      clock_(gameClock),
      networkClock_(networkClock),
      queue_(std::move(backlog)),
      transport_(std::move(transport)),
      backoff_(options_.backoff, options_.randomSeed) {
    // A bad address is not reported here; the error text is kept until Connect() raises
    // "connect_error" with it.
    url_ = SocketUrl::Parse(options_.url, &urlError_);
}

SocketIoCore::~SocketIoCore() {
    // Expires the Lifetimes first, so a method still on the stack below a callback that destroyed
    // the client returns without touching members.
    alive_.reset();
    // Drops the connection before anything it might still report to goes away.
    transport_.reset();
}

double SocketIoCore::SecondsUntilReconnect() const {
    if (state_ != ConnectionState::Reconnecting) return 0;
    return std::max(0.0, reconnectAt_ - networkClock_.Now());
}

void SocketIoCore::Connect() {
    if (state_ != ConnectionState::Idle && state_ != ConnectionState::Closed) return;
    if (!url_) {
        Log::Error("Socket.IO: cannot connect to '" + options_.url + "': " + urlError_);
        // Set before the dispatch, since the handler may call Connect() again or destroy the
        // client.
        state_ = ConnectionState::Closed;
        Dispatch("connect_error", nlohmann::json{{"message", urlError_}});
        return;
    }
    backoff_.Reset();
    StartAttempt();
}

void SocketIoCore::StartAttempt() {
    // A fresh number per attempt makes late events of earlier connections recognisable;
    // HandleBacklog drops them.
    generation_ = nextGeneration_++;
    state_ = ConnectionState::Connecting;
    engineOpen_ = false;
    attemptStarted_ = networkClock_.Now();
    if (Log::Enabled()) Log::Debug("Socket.IO: connecting to " + url_->HostHeader() + url_->target);
    transport_->Open(generation_, *url_);
}

void SocketIoCore::Close() {
    bool wasConnected = state_ == ConnectionState::Connected;
    if (generation_ != 0) {
        if (wasConnected) transport_->Send(generation_, EncodeSocketIoFrame(SocketIoPacket::Bare(SocketIoType::Disconnect)));
        transport_->Close(generation_);
        generation_ = 0;
    }
    // The state is settled before callbacks run, so they already see a closed client with an empty
    // buffer.
    state_ = ConnectionState::Closed;
    engineOpen_ = false;
    backlogFullSince_.reset();
    buffer_.clear();
    Lifetime lifetime = Watch();
    acks_.DropAll();
    if (lifetime.expired()) return;
    if (wasConnected) Dispatch("disconnect", "io client disconnect");
}

Subscription SocketIoCore::On(std::string event, EventHandler handler) {
    return handlers_.Add(std::move(event), std::move(handler));
}

void SocketIoCore::Off(std::string_view event) { handlers_.RemoveAll(event); }

void SocketIoCore::Emit(std::string event, const nlohmann::json& data) {
    Emit(std::move(event), data, AckHandler{}, AckOptions{});
}

void SocketIoCore::Emit(std::string event, const nlohmann::json& data, AckHandler onAck, AckOptions options) {
    if (IsReservedEvent(event)) {
        Log::Error("Socket.IO: '" + event + "' is a reserved event name and cannot be sent");
        if (options.onFailure) options.onFailure(AckOutcome::Dropped);
        return;
    }
    std::optional<std::uint64_t> ackId;
    // Registered before sending because the id is part of the frame; a buffered emit keeps this id
    // until it goes out.
    if (onAck || options.onFailure) ackId = acks_.Add(std::move(onAck), std::move(options), clock_.Now());
    if (state_ == ConnectionState::Connected) {
        SendNow(event, data, ackId);
        return;
    }
    // A limit of 0 counts as 1, so front() below is not called on an empty buffer.
    if (buffer_.size() >= std::max<std::size_t>(options_.maxBufferedEmits, 1)) {
        // Taken out of the buffer before Drop(), whose failure callback may emit again or destroy
        // the client.
        Outgoing oldest = std::move(buffer_.front());
        buffer_.pop_front();
        Log::Warning("Socket.IO: emit buffer full, dropping the oldest emit '" + oldest.event + "'");
        if (oldest.ackId) {
            Lifetime lifetime = Watch();
            acks_.Drop(*oldest.ackId);
            if (lifetime.expired()) return;
        }
    }
    buffer_.push_back(Outgoing{std::move(event), data, ackId});
}

void SocketIoCore::SendNow(std::string_view event, const nlohmann::json& data, std::optional<std::uint64_t> ackId) {
    std::string frame = EncodeEventFrame(event, data, ackId);
    if (Log::Enabled()) Log::Debug("Socket.IO sent " + FrameForLog(frame));
    transport_->Send(generation_, std::move(frame));
    // The mark separates this acknowledgement from those of buffered emits: Lose() drops the sent
    // ones, and the others wait for the next connection.
    if (ackId) acks_.MarkSent(*ackId);
}

void SocketIoCore::FlushBuffer() {
    std::deque<Outgoing> pending;
    pending.swap(buffer_);
    for (const Outgoing& outgoing : pending) SendNow(outgoing.event, outgoing.data, outgoing.ackId);
}

// Incoming events go first, so an answer or ping handled in this call counts before the time-outs
// are judged. The later checks read state_ afresh, because a handler or Lose() may have changed
// it.
void SocketIoCore::Poll() {
    Lifetime lifetime = Watch();
    HandleBacklog(lifetime);
    if (lifetime.expired()) return;
    WatchForFlood();
    if (lifetime.expired()) return;
    acks_.Expire(clock_.Now());
    if (lifetime.expired()) return;
    double now = networkClock_.Now();
    if (state_ == ConnectionState::Connecting && now - attemptStarted_ >= options_.connectTimeoutSeconds) {
        Lose("timeout");
        if (lifetime.expired()) return;
    }
    // With an interval of 25 s and a time-out of 20 s, the connection is given up once more than
    // 45 s pass without a ping.
    if (state_ == ConnectionState::Connected && now - lastPing_ > pingInterval_ + pingTimeout_) {
        Log::Info("Socket.IO: no ping from the server in time, the connection is lost");
        Lose("ping timeout");
        if (lifetime.expired()) return;
    }
    if (state_ == ConnectionState::Reconnecting && now >= reconnectAt_) StartAttempt();
}

void SocketIoCore::HandleBacklog(const Lifetime& lifetime) {
    double started = budgetStart_ ? *budgetStart_ : budgetClock_->Now();
    while (std::optional<TransportEvent> event = queue_->Pop()) {
        // News of an abandoned connection is dropped unread and costs next to nothing.
        if (event->generation != generation_ || generation_ == 0) continue;
        Handle(*event);
        if (lifetime.expired()) return;
        // Checked after an event is handled, so a call gets through at least one waiting event of
        // the current connection even when the shared budget is spent; the rest stay queued for
        // the next Poll().
        if (budgetClock_->Now() - started >= options_.pollBudgetSeconds) return;
    }
}

void SocketIoCore::WatchForFlood() {
    if (generation_ == 0 || !queue_->Behind()) {
        backlogFullSince_.reset();
        return;
    }
    double now = networkClock_.Now();
    // The time counts from the first Poll() that finds the queue behind and starts over as soon as
    // one finds it caught up, so a short burst does not close the connection.
    if (!backlogFullSince_) backlogFullSince_ = now;
    if (now - *backlogFullSince_ < options_.floodSeconds) return;
    Log::Warning("Socket.IO: the server sends more than the client can handle (" + std::to_string(queue_->Count()) +
                 " events, " + std::to_string(queue_->Bytes()) + " bytes waiting for " +
                 std::to_string(now - *backlogFullSince_) + " s); closing the connection");
    backlogFullSince_.reset();
    Lose("flood");
}

void SocketIoCore::CheckAlive() {
    Lifetime lifetime = Watch();
    // Handles waiting pings first, so one that arrived in the background is counted.
    Poll();
    if (lifetime.expired() || state_ != ConnectionState::Connected) return;
    // Compares arrival by wall time. lastPing_ holds the time of handling, so a ping that sat in
    // the queue through a long sleep would look fresh there.
    auto silence = std::chrono::duration<double>(wallClock_() - lastPingWall_).count();
    if (silence > pingInterval_ + pingTimeout_) {
        Log::Info("Socket.IO: no ping while in the background, the connection is lost");
        Lose("ping timeout");
    }
}

void SocketIoCore::Handle(const TransportEvent& event) {
    switch (event.kind) {
        // An open transport is not enough: the client waits for the server's open packet.
        case TransportEvent::Kind::Opened: return;
        case TransportEvent::Kind::Closed:
            Log::Info("Socket.IO: connection closed: " + event.text);
            return Lose(event.text.empty() ? "transport close" : event.text);
        case TransportEvent::Kind::Text: return HandleFrame(event.text, event.arrival);
    }
}

void SocketIoCore::HandleFrame(std::string_view frame, std::chrono::system_clock::time_point arrival) {
    auto malformed = [&](const std::string& why) {
        Log::Error("Socket.IO: malformed frame from the server (" + why + "), closing the connection: " +
                   Shorten(frame.substr(0, 200)));
        return Lose("parse error");
    };
    Decoded<EngineIoPacket> engine = DecodeEngineIo(frame);
    if (!engine) return malformed(engine.error);
    switch (engine.value->type) {
        case EngineIoType::Open: {
            if (engineOpen_) return malformed("second open packet");
            Decoded<EngineIoHandshake> handshake = DecodeHandshake(engine.value->data);
            if (!handshake) return malformed(handshake.error);
            return AcceptHandshake(*handshake.value, arrival);
        }
        case EngineIoType::Close: return Lose("transport close");
        case EngineIoType::Ping:
            lastPing_ = networkClock_.Now();
            lastPingWall_ = arrival;
            return;
        case EngineIoType::Pong:
        case EngineIoType::Upgrade:
        case EngineIoType::Noop: return;
        case EngineIoType::Message: {
            if (!engineOpen_) return malformed("message before the open packet");
            if (Log::Enabled()) Log::Debug("Socket.IO received " + FrameForLog(frame));
            Decoded<SocketIoPacket> packet = DecodeSocketIo(engine.value->data);
            if (!packet) return malformed(packet.error);
            return HandlePacket(*packet.value);
        }
    }
}

// The state stays Connecting until the server answers the CONNECT sent here, so the connect
// time-out covers both steps.
void SocketIoCore::AcceptHandshake(const EngineIoHandshake& handshake, std::chrono::system_clock::time_point arrival) {
    engineOpen_ = true;
    KeepPingSettings(handshake.pingInterval, handshake.pingTimeout);
    lastPing_ = networkClock_.Now();
    lastPingWall_ = arrival;
    transport_->Send(generation_, EncodeSocketIoFrame(SocketIoPacket::Bare(SocketIoType::Connect)));
}

// The connection counts as lost when no ping came for interval plus time-out. Each is kept at
// least minPingSeconds; when the two add up to more than maxPingSeconds they are scaled down
// together, so that a silent server is noticed within that bound whatever it offered.
void SocketIoCore::KeepPingSettings(std::int64_t intervalMs, std::int64_t timeoutMs) {
    const double offeredInterval = static_cast<double>(intervalMs) / 1000.0;
    const double offeredTimeout = static_cast<double>(timeoutMs) / 1000.0;
    double interval = std::max(offeredInterval, options_.minPingSeconds);
    double timeout = std::max(offeredTimeout, options_.minPingSeconds);
    const double bound = std::max(options_.maxPingSeconds, 2 * options_.minPingSeconds);
    if (interval + timeout > bound) {
        interval = std::max(interval * bound / (interval + timeout), options_.minPingSeconds);
        // The remainder makes the sum equal the bound: with 60 s and a small minimum, an offer of
        // 90 s and 30 s becomes 45 s and 15 s.
        timeout = bound - interval;
    }
    if (interval != offeredInterval || timeout != offeredTimeout) {
        Log::Warning("Socket.IO: the server's pingInterval of " + std::to_string(intervalMs) + " ms and pingTimeout of " +
                     std::to_string(timeoutMs) + " ms are out of bounds; using " + std::to_string(interval) + " s and " +
                     std::to_string(timeout) + " s");
    }
    pingInterval_ = interval;
    pingTimeout_ = timeout;
}

void SocketIoCore::HandlePacket(const SocketIoPacket& packet) {
    if (packet.nsp != "/") return;  // only the default namespace is ever joined
    switch (packet.type) {
        case SocketIoType::Connect: {
            // A repeated CONNECT is ignored, so "connect" is raised once per connection.
            if (state_ != ConnectionState::Connecting) return;
            state_ = ConnectionState::Connected;
            backoff_.Reset();
            lastPing_ = networkClock_.Now();
            Log::Info("Socket.IO: connected");
            // Buffered emits go out before the handlers run, ahead of what those handlers emit.
            FlushBuffer();
            return Dispatch("connect", nullptr);
        }
        case SocketIoType::ConnectError: {
            Log::Info("Socket.IO: the server refused the connection: " + DumpJson(packet.data));
            return Lose("refused", &packet.data);
        }
        case SocketIoType::Disconnect: return Lose("io server disconnect");
        case SocketIoType::Event: {
            if (state_ != ConnectionState::Connected) return;
            const std::string& name = packet.data.front().get_ref<const std::string&>();
            if (IsReservedEvent(name)) return;
            // A static null lets the choice below yield a reference without copying the argument.
            // Arguments after the first are not passed on.
            static const nlohmann::json kNone;
            return Dispatch(name, packet.data.size() > 1 ? packet.data[1] : kNone);
        }
        case SocketIoType::Ack: {
            // An answer without a waiting entry is logged and the connection stays open. No member
            // is used afterwards, as the callback may have destroyed the client.
            if (!acks_.Answer(*packet.id, packet.data.empty() ? nlohmann::json() : packet.data.front())) {
                Log::Debug("Socket.IO: an acknowledgement for an id nobody waits for (" + std::to_string(*packet.id) + ")");
            }
            return;
        }
        case SocketIoType::BinaryEvent:
        case SocketIoType::BinaryAck:
            Log::Warning("Socket.IO: binary packets are not used by this client; ignored");
            return;
    }
}

// Ends the current connection or attempt. The reason becomes the data of "disconnect" when the
// connection was open, otherwise the message of "connect_error": a time-out while connecting gives
// {"message":"timeout"}. A refusal payload replaces that object.
void SocketIoCore::Lose(const std::string& reason, const nlohmann::json* refusal) {
    bool wasConnected = state_ == ConnectionState::Connected;
    if (generation_ != 0) transport_->Abort(generation_);
    generation_ = 0;
    engineOpen_ = false;
    if (options_.reconnect) {
        state_ = ConnectionState::Reconnecting;
        // Planned before callbacks run, so a handler that calls Close() cancels this attempt:
        // Poll() then finds Closed instead of Reconnecting. Each loss counts as one more attempt
        // until a connection resets the backoff.
        reconnectAt_ = networkClock_.Now() + backoff_.NextDelay();
    } else {
        state_ = ConnectionState::Closed;
    }
    Lifetime lifetime = Watch();
    acks_.DropSent();
    if (lifetime.expired()) return;
    if (wasConnected) return Dispatch("disconnect", reason);
    return Dispatch("connect_error", refusal ? *refusal : nlohmann::json{{"message", reason}});
}

}  // namespace tolvani::net
