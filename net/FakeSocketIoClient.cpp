/*
 * Plays a Socket.IO server in memory, so that the real client core can be tested with no network.
 * What the core sends goes through FakeTransport straight into Server::Receive, and the server's
 * answers go into a backlog it shares with the core, which sees them when it is polled. Each
 * connection has a generation number, and the server ignores frames and closes that carry another
 * one. Test calls change the same Server state or push events into the same backlog, so their
 * effect on the client shows only after a Poll().
 */
#include "net/FakeSocketIoClient.h"

#include <algorithm>

#include "net/SocketIoCodec.h"

namespace tolvani::net {

// The scripted server and its side of the connection. Everything happens on the frame thread.
class FakeSocketIoClient::Server {
public:
    explicit Server(const SocketIoOptions& options)
        : queue(std::make_shared<TransportBacklog>(options.maxQueuedEvents, options.maxQueuedBytes)) {}

    std::shared_ptr<TransportBacklog> queue;
    std::vector<SentEvent> sent;
    std::vector<std::uint64_t> unanswered;
    std::uint64_t generation = 0;  // of the open connection, 0 when none
    std::uint64_t abandonedGeneration = 0;  // of the last connection that ended
    bool engineOpen = false;
    bool namespaceJoined = false;
    bool networkUp = true;
    bool unresponsive = false;
    std::string refusal;
    int pingIntervalMs = 25000;
    int pingTimeoutMs = 20000;
    int attempts = 0;
    int pongs = 0;
    // Counts pushes, not what the queue still holds: Poll() compares it before and after a round
    // to see whether the server said anything.
    int pushed = 0;
    // Stands still until AdvanceWallClock() moves it; each pushed event is stamped with it.
    std::chrono::system_clock::time_point wallTime = std::chrono::system_clock::now();

    void Push(TransportEvent::Kind kind, std::uint64_t forGeneration, std::string text) {
        ++pushed;
        queue->Push(TransportEvent{kind, forGeneration, std::move(text), wallTime});
    }

    // Every try counts in attempts, also one that fails. An unresponsive server pushes nothing at
    // all, so the client gets neither Opened nor Closed and has only its own timeouts to go by.
    void Open(std::uint64_t forGeneration) {
        ++attempts;
        if (unresponsive) return;
        if (!networkUp) {
            Push(TransportEvent::Kind::Closed, forGeneration, "cannot connect: Connection refused");
            return;
        }
        generation = forGeneration;
        engineOpen = true;
        namespaceJoined = false;
        Push(TransportEvent::Kind::Opened, generation, {});
        nlohmann::json open = {{"sid", "fake-engine-" + std::to_string(attempts)},
                               {"upgrades", nlohmann::json::array()},
                               {"pingInterval", pingIntervalMs},
                               {"pingTimeout", pingTimeoutMs},
                               {"maxPayload", 1000000}};
        Push(TransportEvent::Kind::Text, generation, EncodeEngineIo(EngineIoType::Open, open.dump()));
    }

    void Receive(std::uint64_t fromGeneration, const std::string& frame) {
        if (fromGeneration != generation || generation == 0) return;
        Decoded<EngineIoPacket> engine = DecodeEngineIo(frame);
        if (!engine) return;
        if (engine.value->type == EngineIoType::Pong) {
            ++pongs;
            return;
        }
        if (engine.value->type != EngineIoType::Message) return;
        Decoded<SocketIoPacket> packet = DecodeSocketIo(engine.value->data);
        if (!packet) return;
        switch (packet.value->type) {
            case SocketIoType::Connect:
                // A refusal rejects only the namespace: the engine connection stays open under the
                // same generation.
                if (!refusal.empty()) {
                    Push(TransportEvent::Kind::Text, generation,
                         EncodeSocketIoFrame(SocketIoPacket::Bare(SocketIoType::ConnectError, nlohmann::json{{"message", refusal}})));
                } else {
                    namespaceJoined = true;
                    Push(TransportEvent::Kind::Text, generation,
                         EncodeSocketIoFrame(SocketIoPacket::Bare(SocketIoType::Connect, nlohmann::json{{"sid", "fake-socket"}})));
                }
                break;
            case SocketIoType::Disconnect: namespaceJoined = false; break;
            case SocketIoType::Event: {
                const nlohmann::json& data = packet.value->data;
                // The event name is the first array element and the payload the second:
                // ["move",{"x":3}] is recorded as "move" with {"x":3}, and ["move"] alone gets a
                // null payload. Further elements are not kept.
                SentEvent event{data.front().get<std::string>(), data.size() > 1 ? data[1] : nlohmann::json(), packet.value->id};
                if (event.ackId) unanswered.push_back(*event.ackId);
                sent.push_back(std::move(event));
                break;
            }
            default: break;
        }
    }

    // Tells the client nothing. A caller that wants to announce the end must push its event first,
    // because generation is 0 afterwards. Acknowledgements still owed die with the connection, so
    // Answer() returns false for them later.
    void Disconnect() {
        if (generation != 0) abandonedGeneration = generation;
        generation = 0;
        engineOpen = false;
        namespaceJoined = false;
        unanswered.clear();
    }
};

namespace {

class FakeTransport final : public SocketIoTransport {
public:
    explicit FakeTransport(std::shared_ptr<FakeSocketIoClient::Server> server) : server_(std::move(server)) {}
    void Open(std::uint64_t generation, const SocketUrl&) override { server_->Open(generation); }
    void Send(std::uint64_t generation, std::string frame) override { server_->Receive(generation, frame); }
    void Close(std::uint64_t generation) override {
        // A late close of an older connection must not end the one that replaced it.
        if (generation == server_->generation) server_->Disconnect();
    }
    void Abort(std::uint64_t generation) override {
        if (generation == server_->generation) server_->Disconnect();
    }

private:
    std::shared_ptr<FakeSocketIoClient::Server> server_;
};

}  // namespace

SocketIoOptions FakeSocketIoClient::DefaultOptions() {
    SocketIoOptions options;
    options.url = "ws://match.invalid/socket.io/?EIO=4&transport=websocket";
    options.randomSeed = 1;
    return options;
}

FakeSocketIoClient::FakeSocketIoClient(engine::Clock& clock, SocketIoOptions options)
    : FakeSocketIoClient(clock, clock, options, std::make_shared<Server>(options)) {}

FakeSocketIoClient::FakeSocketIoClient(engine::Clock& gameClock, const engine::Clock& networkClock, SocketIoOptions options)
    : FakeSocketIoClient(gameClock, networkClock, options, std::make_shared<Server>(options)) {}

// The server comes in as a parameter because the base class is built before server_ and already
// needs the queue and the transport.
FakeSocketIoClient::FakeSocketIoClient(engine::Clock& gameClock, const engine::Clock& networkClock, SocketIoOptions options,
                                       std::shared_ptr<Server> server)
    : SocketIoCore(std::move(options), gameClock, networkClock, server->queue, std::make_unique<FakeTransport>(server)),
      server_(server),
      networkClock_(networkClock) {
    Server* raw = server.get();
    SetWallClock([raw] { return raw->wallTime; });
}

void FakeSocketIoClient::AdvanceWallClock(double seconds) {
    server_->wallTime += std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds));
}

FakeSocketIoClient::~FakeSocketIoClient() = default;

// Restarts the interval, so the first ping is due one full interval from now.
void FakeSocketIoClient::KeepPinging(bool on) {
    keepPinging_ = on;
    lastPing_ = networkClock_.Now();
}

void FakeSocketIoClient::Poll() {
    // The interval is in milliseconds and the clock in seconds: 25000 / 1000.0 is 25 s. At most
    // one ping goes out per Poll(), so a clock moved on by 100 s gives one ping, not four.
    if (keepPinging_ && server_->engineOpen && networkClock_.Now() - lastPing_ >= server_->pingIntervalMs / 1000.0) {
        lastPing_ = networkClock_.Now();
        Ping();
    }
    // Keep serving while each round makes the server answer, as an instant network would.
    std::shared_ptr<Server> server = server_;
    // A frame the core sends while handling an event reaches the server at once, and the answer is
    // read in the next round. A round without a push ends the loop; the limit of 64 stops a
    // handler that keeps provoking answers from hanging the test.
    for (int round = 0; round < 64; ++round) {
        int before = server->pushed;
        SocketIoCore::Poll();
        // The local pointer keeps the server alive for this test. A count of 1 means that server_
        // and the transport's copy are gone, so no member may be touched; another lasting owner of
        // the server would break the check.
        if (server.use_count() == 1) return;  // a handler destroyed the client
        if (server->pushed == before) return;
    }
}

const std::vector<FakeSocketIoClient::SentEvent>& FakeSocketIoClient::Sent() const { return server_->sent; }

// Leaves owed acknowledgements in place: Answer() still works by id, but AnswerLast() no longer
// finds the events taken.
std::vector<FakeSocketIoClient::SentEvent> FakeSocketIoClient::TakeSent() { return std::exchange(server_->sent, {}); }

// The pointer goes into the sent list, so it is good only until the next event is sent or
// TakeSent() is called.
const FakeSocketIoClient::SentEvent* FakeSocketIoClient::LastSent(std::string_view event) const {
    for (auto it = server_->sent.rbegin(); it != server_->sent.rend(); ++it) {
        if (it->event == event) return &*it;
    }
    return nullptr;
}

void FakeSocketIoClient::Deliver(std::string_view event, const nlohmann::json& data) {
    if (!server_->namespaceJoined) return;
    server_->Push(TransportEvent::Kind::Text, server_->generation, EncodeEventFrame(event, data, std::nullopt));
}

// Needs only an open engine connection, not a joined namespace, and sends the text unchecked, so a
// test can deliver malformed or early frames.
void FakeSocketIoClient::DeliverFrame(std::string frame) {
    if (server_->generation == 0) return;
    server_->Push(TransportEvent::Kind::Text, server_->generation, std::move(frame));
}

// The event carries the number of the last ended connection, as late news from an old transport
// would. Does nothing until a connection has ended.
void FakeSocketIoClient::DeliverFromAbandonedConnection(TransportEvent::Kind kind, std::string text) {
    if (server_->abandonedGeneration == 0) return;
    server_->Push(kind, server_->abandonedGeneration, std::move(text));
}

bool FakeSocketIoClient::Answer(std::uint64_t ackId, const nlohmann::json& data) {
    auto& waiting = server_->unanswered;
    auto it = std::find(waiting.begin(), waiting.end(), ackId);
    if (it == waiting.end() || !server_->namespaceJoined) return false;
    // Each id can be answered once; a second call finds nothing and returns false.
    waiting.erase(it);
    SocketIoPacket ack = SocketIoPacket::Bare(SocketIoType::Ack, nlohmann::json::array({data}));
    ack.id = ackId;
    server_->Push(TransportEvent::Kind::Text, server_->generation, EncodeSocketIoFrame(ack));
    return true;
}

bool FakeSocketIoClient::AnswerLast(std::string_view event, const nlohmann::json& data) {
    const auto& waiting = server_->unanswered;
    // Searches from the newest and skips what is already answered: with ids 4 and 5 open for one
    // event, the first call answers 5 and the next 4.
    for (auto it = server_->sent.rbegin(); it != server_->sent.rend(); ++it) {
        if (it->event == event && it->ackId && std::find(waiting.begin(), waiting.end(), *it->ackId) != waiting.end()) {
            return Answer(*it->ackId, data);
        }
    }
    return false;
}

void FakeSocketIoClient::Ping() {
    if (!server_->engineOpen) return;
    // The transport answers pings by itself; the client core only watches for them.
    ++server_->pongs;
    server_->Push(TransportEvent::Kind::Text, server_->generation, EncodeEngineIo(EngineIoType::Ping));
}

int FakeSocketIoClient::Pongs() const { return server_->pongs; }

// The network stays down, so each new attempt is refused until RestoreConnection(), which itself
// reopens nothing.
void FakeSocketIoClient::DropConnection() {
    server_->networkUp = false;
    if (server_->generation != 0) {
        server_->Push(TransportEvent::Kind::Closed, server_->generation, "transport error: Connection reset by peer");
        server_->Disconnect();
    }
}

void FakeSocketIoClient::RestoreConnection() { server_->networkUp = true; }

// Unlike DropConnection(), ends with an engine close packet and leaves the network up, so the next
// attempt can succeed.
void FakeSocketIoClient::ServerClose() {
    if (server_->generation == 0) return;
    server_->Push(TransportEvent::Kind::Text, server_->generation, EncodeEngineIo(EngineIoType::Close));
    server_->Disconnect();
}

// Takes effect at the next namespace join and leaves a joined client alone; an empty message
// accepts clients again.
void FakeSocketIoClient::RefuseConnections(std::string message) { server_->refusal = std::move(message); }

void FakeSocketIoClient::SetUnresponsive(bool unresponsive) { server_->unresponsive = unresponsive; }

// The client learns these values from the handshake of its next connection, while KeepPinging()
// follows the new interval at once.
void FakeSocketIoClient::SetPingSettings(int intervalMs, int timeoutMs) {
    server_->pingIntervalMs = intervalMs;
    server_->pingTimeoutMs = timeoutMs;
}

// Turns true when the server accepts the join, which can be before the client has read the answer.
bool FakeSocketIoClient::ServerSideConnected() const { return server_->namespaceJoined; }

int FakeSocketIoClient::Attempts() const { return server_->attempts; }

}  // namespace tolvani::net
