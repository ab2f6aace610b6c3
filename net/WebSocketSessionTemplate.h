#pragma once
// The WebSocket session template behind WebSocketSession.h; included by the two files that
// instantiate it, and nowhere else (it pulls in all of Beast).

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <type_traits>

#include "net/HostResolver.h"
#include "net/WebSocketSession.h"

namespace tolvani::net {

namespace websocket_detail {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// Connecting and the TLS handshake together.
constexpr auto kConnectTimeout = std::chrono::seconds(30);
// The bare socket under the WebSocket (and its TLS layer), rather than Beast's basic_stream, which
// wraps every read and write in an operation of its own for time-outs and rate limits that only
// the connect used (the session times the connect and the TLS handshake itself). On the loop's
// own executor type rather than the type-erased default, which every read and write would
// otherwise copy and destroy a few times.
using TcpSocket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;
// While the backlog is full, the session looks again this often before reading on.
constexpr auto kBacklogRetry = std::chrono::milliseconds(2);
}  // namespace websocket_detail

template <bool Secure>
class WebSocketSessionOf final : public WebSocketSession {
    using tcp = websocket_detail::tcp;
    using Stream = std::conditional_t<
        Secure,
        websocket_detail::websocket::stream<websocket_detail::beast::ssl_stream<websocket_detail::TcpSocket>>,
        websocket_detail::websocket::stream<websocket_detail::TcpSocket>>;
    using ErrorCode = websocket_detail::beast::error_code;

public:
    explicit WebSocketSessionOf(WebSocketSessionSetup setup);

    void Start() override;
    void Send(std::string frame) override;
    void Close() override;
    void Abort() override;

private:
    // Needs a shared_ptr that already owns the session, so it cannot be used from the constructor;
    // that is why the work begins in Start.
    std::shared_ptr<WebSocketSessionOf> Self() {
        return std::static_pointer_cast<WebSocketSessionOf>(shared_from_this());
    }

    void Report(TransportEvent::Kind kind, std::string text);
    void Finish(std::string reason);
    void OnResolve(const std::string& error, HostResolver::Endpoints endpoints);
    void OnConnect(ErrorCode error);
    void OnTlsHandshake(ErrorCode error);
    void StartWebSocket();
    void OnWebSocketHandshake(ErrorCode error);
    void ReadWhenThereIsRoom();
    void Read();
    void OnRead(ErrorCode error);
    void WriteNext();
    void OnWrite(ErrorCode error);
    void SendClose();
    websocket_detail::TcpSocket& Socket() { return websocket_detail::beast::get_lowest_layer(*stream_); }

    HostResolver resolver_;
    websocket_detail::asio::steady_timer backlogTimer_;
    websocket_detail::asio::steady_timer connectTimer_;
    bool connecting_ = false;
    bool connectTimedOut_ = false;
    std::optional<Stream> stream_;
    websocket_detail::beast::flat_buffer buffer_;
    SocketUrl url_;
    std::uint64_t generation_;
    std::shared_ptr<TransportEvents> queue_;
    std::size_t maxFrameBytes_;
    // The front is the message being written. It stays in place until OnWrite, since async_write
    // refers to its bytes without copying them; push_back on a deque leaves it where it is.
    std::deque<std::string> writes_;
    bool binaryFrames_;
    // Set when the WebSocket handshake succeeds and not cleared afterwards; the end of the session
    // shows in finished_.
    bool open_ = false;
    // Beast allows one write at a time, and this flag keeps to it. SendClose sets it for good.
    bool writing_ = false;
    // Close was asked for, but the close frame has not been started yet.
    bool closing_ = false;
    bool finished_ = false;
};

template <bool Secure>
WebSocketSessionOf<Secure>::WebSocketSessionOf(WebSocketSessionSetup setup)
    : resolver_(setup.io),
      backlogTimer_(setup.io),
      connectTimer_(setup.io),
      url_(std::move(setup.url)),
      generation_(setup.generation),
      queue_(std::move(setup.queue)),
      maxFrameBytes_(setup.maxFrameBytes),
      binaryFrames_(setup.binaryFrames) {
    if constexpr (Secure) stream_.emplace(setup.io, *setup.tls);
    else stream_.emplace(setup.io);
}

template <bool Secure>
void WebSocketSessionOf<Secure>::Start() {
    resolver_.Resolve(url_.host, url_.port, [self = Self()](const std::string& error, HostResolver::Endpoints endpoints) {
        self->OnResolve(error, std::move(endpoints));
    });
}

// Keeps the order of the frames in all cases: before the handshake completes they wait for
// OnWebSocketHandshake, and during a write OnWrite takes them up one after another.
template <bool Secure>
void WebSocketSessionOf<Secure>::Send(std::string frame) {
    if (finished_) return;
    writes_.push_back(std::move(frame));
    if (open_ && !writing_) WriteNext();
}

// Before the connection is open there is nobody to say goodbye to, so the session is aborted and
// its queued frames are lost. Once open, the close frame goes out at once if nothing is being
// written, otherwise from OnWrite after the last queued frame.
template <bool Secure>
void WebSocketSessionOf<Secure>::Close() {
    if (finished_) return;
    closing_ = true;
    if (!open_) {
        Abort();
        return;
    }
    if (!writing_ && writes_.empty()) SendClose();
}

template <bool Secure>
void WebSocketSessionOf<Secure>::Abort() {
    finished_ = true;
    resolver_.Cancel();
    backlogTimer_.cancel();
    connectTimer_.cancel();
    ErrorCode ignored;
    Socket().close(ignored);
}

// The generation ties the event to this connection, and the time is taken here, on the I/O thread,
// not when the event is drained.
template <bool Secure>
void WebSocketSessionOf<Secure>::Report(TransportEvent::Kind kind, std::string text) {
    queue_->Push(TransportEvent{kind, generation_, std::move(text), std::chrono::system_clock::now()});
}

// A broken connection can fail the pending read and the pending write both; the first one here
// reports Closed, and the check on finished_ drops the second.
template <bool Secure>
void WebSocketSessionOf<Secure>::Finish(std::string reason) {
    if (finished_) return;
    Report(TransportEvent::Kind::Closed, std::move(reason));
    Abort();
}

template <bool Secure>
void WebSocketSessionOf<Secure>::OnResolve(const std::string& error, HostResolver::Endpoints endpoints) {
    if (finished_) return;
    if (!error.empty()) return Finish("cannot resolve " + url_.host + ": " + error);
    connecting_ = true;
    connectTimer_.expires_after(websocket_detail::kConnectTimeout);
    connectTimer_.async_wait([self = Self()](ErrorCode error) {
        // A time-up already on its way when the connection was made changes nothing.
        if (error || self->finished_ || !self->connecting_) return;
        self->connectTimedOut_ = true;
        ErrorCode ignored;
        self->Socket().close(ignored);
    });
    websocket_detail::asio::async_connect(Socket(), endpoints,
                                          [self = Self()](ErrorCode error, const tcp::endpoint&) { self->OnConnect(error); });
}

template <bool Secure>
void WebSocketSessionOf<Secure>::OnConnect(ErrorCode error) {
    if (finished_) return;
    if (connectTimedOut_) error = websocket_detail::beast::error::timeout;
    if (error) return Finish("cannot connect: " + error.message());
    ErrorCode ignored;
    Socket().set_option(tcp::no_delay(true), ignored);
    if constexpr (Secure) {
        SSL* tls = stream_->next_layer().native_handle();
        X509_VERIFY_PARAM* verify = SSL_get0_param(tls);
        bool named;
        if (url_.hostIsAddress) {
            named = X509_VERIFY_PARAM_set1_ip_asc(verify, url_.host.c_str()) == 1;
        } else {
            // Only the subject alternative names name a host: a common name alone is not accepted.
            X509_VERIFY_PARAM_set_hostflags(verify, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
            named = X509_VERIFY_PARAM_set1_host(verify, url_.host.c_str(), url_.host.size()) == 1 &&
                    SSL_set_tlsext_host_name(tls, url_.host.c_str()) == 1;
        }
        if (!named) return Finish("cannot set the TLS host name");
        stream_->next_layer().async_handshake(websocket_detail::ssl::stream_base::client,
                                              [self = Self()](ErrorCode error) { self->OnTlsHandshake(error); });
    } else {
        StartWebSocket();
    }
}

template <bool Secure>
void WebSocketSessionOf<Secure>::OnTlsHandshake(ErrorCode error) {
    if (finished_) return;
    if (connectTimedOut_) error = websocket_detail::beast::error::timeout;
    if (error) return Finish("TLS handshake failed: " + error.message());
    StartWebSocket();
}

template <bool Secure>
void WebSocketSessionOf<Secure>::StartWebSocket() {
    namespace websocket = websocket_detail::websocket;
    connecting_ = false;
    connectTimer_.cancel();
    stream_->set_option(websocket::stream_base::timeout::suggested(websocket_detail::beast::role_type::client));
    stream_->read_message_max(maxFrameBytes_);
    stream_->async_handshake(url_.HostHeader(), url_.target,
                             [self = Self()](ErrorCode error) { self->OnWebSocketHandshake(error); });
}

template <bool Secure>
void WebSocketSessionOf<Secure>::OnWebSocketHandshake(ErrorCode error) {
    if (finished_) return;
    if (error) return Finish("WebSocket handshake failed: " + error.message());
    open_ = true;
    // Queued before the first read starts, so no message can come ahead of Opened.
    Report(TransportEvent::Kind::Opened, {});
    Read();
    if (!writes_.empty()) WriteNext();
    else if (closing_) SendClose();
}

// While the client is behind, nothing more is read: the rest stays in the socket and the
// server meets TCP back-pressure, instead of the client's memory growing without end.
template <bool Secure>
void WebSocketSessionOf<Secure>::ReadWhenThereIsRoom() {
    if (!queue_->Full()) return Read();
    backlogTimer_.expires_after(websocket_detail::kBacklogRetry);
    // The error code can be ignored: the wait is cancelled only by Abort, which has set finished_
    // first.
    backlogTimer_.async_wait([self = Self()](ErrorCode) {
        if (!self->finished_) self->ReadWhenThereIsRoom();
    });
}

// Completes with one whole message, its fragments joined, and appends it to buffer_. One read is
// pending at a time, because the next starts only from OnRead.
template <bool Secure>
void WebSocketSessionOf<Secure>::Read() {
    stream_->async_read(buffer_, [self = Self()](ErrorCode error, std::size_t) { self->OnRead(error); });
}

// Handles one message or the end of the connection, then asks for the next read. Binary sessions
// pass on both message types; a text session drops a binary message without an event.
template <bool Secure>
void WebSocketSessionOf<Secure>::OnRead(ErrorCode error) {
    if (finished_) return;
    if (error) {
        if (error == websocket_detail::websocket::error::closed && binaryFrames_) {
            const auto& reason = stream_->reason();
            return Finish("closed " + std::to_string(reason.code) + " " + std::string(reason.reason.data(), reason.reason.size()));
        }
        return Finish(error == websocket_detail::websocket::error::closed ? "transport close"
                                                                          : "transport error: " + error.message());
    }
    if (binaryFrames_) {
        // Kind::Text stands for any message here; the binary flag set below tells the two types
        // apart.
        TransportEvent event{TransportEvent::Kind::Text, generation_,
                             websocket_detail::beast::buffers_to_string(buffer_.data()), std::chrono::system_clock::now()};
        event.binary = stream_->got_binary();
        queue_->Push(std::move(event));
    } else if (stream_->got_text()) {
        std::string frame = websocket_detail::beast::buffers_to_string(buffer_.data());
        // Pings are answered here, at once, before the client has even looked at the frame.
        if (frame == "2") Send("3");
        // A ping is passed on too, after its answer has been queued. Only a frame that is exactly
        // "2" is answered.
        Report(TransportEvent::Kind::Text, std::move(frame));
    }
    // Must follow the copy above and precede the shrinking: unconsumed bytes would stay in front
    // of the next message, and shrink_to_fit frees only what is not in use.
    buffer_.consume(buffer_.size());
    // A buffer grown by one large frame is not kept for the small ones after it.
    if (buffer_.capacity() > 64 * 1024) buffer_.shrink_to_fit();
    ReadWhenThereIsRoom();
}

// Needs an open session, a frame in writes_ and no write in flight; the callers check this.
template <bool Secure>
void WebSocketSessionOf<Secure>::WriteNext() {
    writing_ = true;
    stream_->text(!binaryFrames_);
    stream_->async_write(websocket_detail::asio::buffer(writes_.front()),
                         [self = Self()](ErrorCode error, std::size_t) { self->OnWrite(error); });
}

template <bool Secure>
void WebSocketSessionOf<Secure>::OnWrite(ErrorCode error) {
    writing_ = false;
    if (finished_) return;
    if (error) return Finish("transport error: " + error.message());
    // Only now may the frame go, as the finished write was reading from it. If Close came while
    // two frames were waiting, both are sent before SendClose runs.
    writes_.pop_front();
    if (!writes_.empty()) WriteNext();
    else if (closing_) SendClose();
}

// writing_ stays true from here on, so a later Send only queues its frame and nothing is written
// behind the close frame. The socket is shut when the closing handshake ends, whether it succeeded
// or not.
template <bool Secure>
void WebSocketSessionOf<Secure>::SendClose() {
    closing_ = false;
    writing_ = true;
    stream_->async_close(websocket_detail::websocket::close_code::normal, [self = Self()](ErrorCode) { self->Abort(); });
}

// Keeps the plain session from being instantiated again in the files of the TLS session.
extern template class WebSocketSessionOf<false>;

// The TLS session costs most to compile: its members are instantiated in two files, the
// connection's set-up and end in WebSocketSessionTls.cpp, reading and writing in
// WebSocketSessionTlsTraffic.cpp, so that no one file carries all of it.
extern template WebSocketSessionOf<true>::WebSocketSessionOf(WebSocketSessionSetup);
extern template void WebSocketSessionOf<true>::Start();
extern template void WebSocketSessionOf<true>::Send(std::string);
extern template void WebSocketSessionOf<true>::Close();
extern template void WebSocketSessionOf<true>::Abort();
extern template void WebSocketSessionOf<true>::Report(TransportEvent::Kind, std::string);
extern template void WebSocketSessionOf<true>::Finish(std::string);
extern template void WebSocketSessionOf<true>::OnResolve(const std::string&, HostResolver::Endpoints);
extern template void WebSocketSessionOf<true>::OnConnect(websocket_detail::beast::error_code);
extern template void WebSocketSessionOf<true>::OnTlsHandshake(websocket_detail::beast::error_code);
extern template void WebSocketSessionOf<true>::StartWebSocket();
extern template void WebSocketSessionOf<true>::OnWebSocketHandshake(websocket_detail::beast::error_code);
extern template void WebSocketSessionOf<true>::SendClose();
extern template void WebSocketSessionOf<true>::ReadWhenThereIsRoom();
extern template void WebSocketSessionOf<true>::Read();
extern template void WebSocketSessionOf<true>::OnRead(websocket_detail::beast::error_code);
extern template void WebSocketSessionOf<true>::WriteNext();
extern template void WebSocketSessionOf<true>::OnWrite(websocket_detail::beast::error_code);

}  // namespace tolvani::net
