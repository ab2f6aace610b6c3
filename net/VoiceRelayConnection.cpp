/*
 * Carries binary frames to and from a relay over one WebSocket at a time. Open starts a new
 * generation on the transport, whose events wait in the queue until Poll turns them into relay
 * events. Poll also moves the connection's state forward: active_ holds from Open until the end of
 * the connection, open_ only once Poll has seen Opened, so sending depends on regular polling.
 */
#include "net/VoiceRelayConnection.h"

#include <cstdlib>

#include "net/SocketUrl.h"
#include "net/WebSocketTransport.h"

namespace tolvani::net {
namespace {

// The path and query as written: SocketUrl adds the Socket.IO ones, which the relay has no use for.
std::string TargetOf(const std::string& url) {
    const auto scheme = url.find("://");
    const auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return slash == std::string::npos ? "/" : url.substr(slash);
}

// "closed 4001 wrong token" -> 4001 and "wrong token".
void ReadClose(const std::string& text, VoiceRelayEvent& event) {
    event.reason = text;
    if (text.rfind("closed ", 0) != 0) return;
    char* end = nullptr;
    const long code = std::strtol(text.c_str() + 7, &end, 10);
    // No number follows, so the whole text stays as the reason and closeCode is not set.
    if (end == text.c_str() + 7) return;
    event.closeCode = static_cast<int>(code);
    event.reason = *end == ' ' ? std::string(end + 1) : std::string(end);
}

}  // namespace

VoiceRelayConnection::VoiceRelayConnection()
    : queue_(std::make_shared<TransportEventQueue>(kMaxQueuedFrames, kMaxQueuedFrames * kMaxFrameBytes)),
      transport_(std::make_unique<WebSocketTransport>(queue_, std::string(), kMaxFrameBytes, WebSocketTransport::Frames::Binary)) {}

VoiceRelayConnection::~VoiceRelayConnection() {
    if (active_) transport_->Abort(generation_);
}

bool VoiceRelayConnection::Open(const std::string& url, std::string& error) {
    std::optional<SocketUrl> parsed = SocketUrl::Parse(url, &error);
    // A bad address returns before the current connection is touched, which therefore carries on.
    if (!parsed) return false;
    parsed->target = TargetOf(url);
    if (active_) transport_->Abort(generation_);
    ++generation_;
    active_ = true;
    open_ = false;
    transport_->Open(generation_, *parsed);
    return true;
}

void VoiceRelayConnection::Send(std::vector<std::uint8_t> frame) {
    // Frames offered before Opened has been polled are dropped, not kept for later.
    if (!open_) return;
    transport_->Send(generation_, std::string(frame.begin(), frame.end()));
}

void VoiceRelayConnection::Close() {
    if (active_) transport_->Close(generation_);
    // With active_ cleared, Poll discards whatever still arrives, so a caller that closes the
    // connection itself gets no Closed event.
    active_ = false;
    open_ = false;
}

std::vector<VoiceRelayEvent> VoiceRelayConnection::Poll() {
    std::vector<VoiceRelayEvent> events;
    while (std::optional<TransportEvent> event = queue_->Pop()) {
        if (!active_ || event->generation != generation_) continue;
        VoiceRelayEvent out;
        switch (event->kind) {
        case TransportEvent::Kind::Opened:
            open_ = true;
            out.kind = VoiceRelayEvent::Kind::Opened;
            break;
        case TransportEvent::Kind::Text:
            out.kind = VoiceRelayEvent::Kind::Frame;
            out.bytes.assign(event->text.begin(), event->text.end());
            out.binary = event->binary;
            break;
        case TransportEvent::Kind::Closed:
            out.kind = VoiceRelayEvent::Kind::Closed;
            ReadClose(event->text, out);
            open_ = false;
            active_ = false;
            break;
        }
        events.push_back(std::move(out));
        // Events behind Closed stay queued; a later Poll drops them, as active_ is false or, after
        // another Open, the generation differs.
        if (!active_) break;
    }
    return events;
}

}  // namespace tolvani::net
