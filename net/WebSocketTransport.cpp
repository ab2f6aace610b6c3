// The only file that includes Beast.
#include "net/WebSocketTransport.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <chrono>
#include <deque>
#include <optional>
#include <thread>
#include <type_traits>
#include <unordered_map>

#include "engine/Log.h"

namespace tolvani::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

constexpr auto kConnectTimeout = std::chrono::seconds(30);

class Session : public std::enable_shared_from_this<Session> {
public:
    virtual ~Session() = default;
    virtual void Start() = 0;
    virtual void Send(std::string frame) = 0;
    virtual void Close() = 0;
    virtual void Abort() = 0;
};

template <bool Secure>
class WebSocketSession final : public Session {
    using Stream = std::conditional_t<Secure, websocket::stream<beast::ssl_stream<beast::tcp_stream>>,
                                      websocket::stream<beast::tcp_stream>>;

public:
    WebSocketSession(asio::io_context& io, ssl::context& tls, SocketUrl url, std::uint64_t generation,
                     std::shared_ptr<TransportEventQueue> queue, std::size_t maxFrameBytes)
        : resolver_(io), url_(std::move(url)), generation_(generation), queue_(std::move(queue)), maxFrameBytes_(maxFrameBytes) {
        if constexpr (Secure) stream_.emplace(io, tls);
        else stream_.emplace(io);
    }

    void Start() override {
        resolver_.async_resolve(url_.host, url_.port, [self = Self()](beast::error_code error, tcp::resolver::results_type results) {
            self->OnResolve(error, std::move(results));
        });
    }

    void Send(std::string frame) override {
        if (finished_) return;
        writes_.push_back(std::move(frame));
        if (open_ && !writing_) WriteNext();
    }

    void Close() override {
        if (finished_) return;
        closing_ = true;
        if (!open_) {
            Abort();
            return;
        }
        if (!writing_ && writes_.empty()) SendClose();
    }

    void Abort() override {
        finished_ = true;
        resolver_.cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(*stream_).socket().close(ignored);
    }

private:
    std::shared_ptr<WebSocketSession> Self() {
        return std::static_pointer_cast<WebSocketSession>(shared_from_this());
    }

    void Report(TransportEvent::Kind kind, std::string text) {
        queue_->Push(TransportEvent{kind, generation_, std::move(text), std::chrono::system_clock::now()});
    }

    void Finish(std::string reason) {
        if (finished_) return;
        Report(TransportEvent::Kind::Closed, std::move(reason));
        Abort();
    }

    void OnResolve(beast::error_code error, tcp::resolver::results_type results) {
        if (finished_) return;
        if (error) return Finish("cannot resolve " + url_.host + ": " + error.message());
        beast::get_lowest_layer(*stream_).expires_after(kConnectTimeout);
        beast::get_lowest_layer(*stream_).async_connect(results, [self = Self()](beast::error_code error, const tcp::endpoint&) {
            self->OnConnect(error);
        });
    }

    void OnConnect(beast::error_code error) {
        if (finished_) return;
        if (error) return Finish("cannot connect: " + error.message());
        beast::error_code ignored;
        beast::get_lowest_layer(*stream_).socket().set_option(tcp::no_delay(true), ignored);
        if constexpr (Secure) {
            SSL* tls = stream_->next_layer().native_handle();
            X509_VERIFY_PARAM* verify = SSL_get0_param(tls);
            bool named;
            if (url_.hostIsAddress) {
                named = X509_VERIFY_PARAM_set1_ip_asc(verify, url_.host.c_str()) == 1;
            } else {
                X509_VERIFY_PARAM_set_hostflags(verify, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
                named = X509_VERIFY_PARAM_set1_host(verify, url_.host.c_str(), url_.host.size()) == 1 &&
                        SSL_set_tlsext_host_name(tls, url_.host.c_str()) == 1;
            }
            if (!named) return Finish("cannot set the TLS host name");
            stream_->next_layer().async_handshake(ssl::stream_base::client, [self = Self()](beast::error_code error) {
                self->OnTlsHandshake(error);
            });
        } else {
            StartWebSocket();
        }
    }

    void OnTlsHandshake(beast::error_code error) {
        if (finished_) return;
        if (error) return Finish("TLS handshake failed: " + error.message());
        StartWebSocket();
    }

    void StartWebSocket() {
        beast::get_lowest_layer(*stream_).expires_never();
        stream_->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        stream_->read_message_max(maxFrameBytes_);
        stream_->async_handshake(url_.HostHeader(), url_.target, [self = Self()](beast::error_code error) {
            self->OnWebSocketHandshake(error);
        });
    }

    void OnWebSocketHandshake(beast::error_code error) {
        if (finished_) return;
        if (error) return Finish("WebSocket handshake failed: " + error.message());
        open_ = true;
        Report(TransportEvent::Kind::Opened, {});
        Read();
        if (!writes_.empty()) WriteNext();
        else if (closing_) SendClose();
    }

    void Read() {
        stream_->async_read(buffer_, [self = Self()](beast::error_code error, std::size_t) { self->OnRead(error); });
    }

    void OnRead(beast::error_code error) {
        if (finished_) return;
        if (error) {
            return Finish(error == websocket::error::closed ? "transport close" : "transport error: " + error.message());
        }
        if (stream_->got_text()) {
            std::string frame = beast::buffers_to_string(buffer_.data());
            // Pings are answered here, at once, whatever the frame loop is doing.
            if (frame == "2") Send("3");
            Report(TransportEvent::Kind::Text, std::move(frame));
        }
        buffer_.consume(buffer_.size());
        Read();
    }

    void WriteNext() {
        writing_ = true;
        stream_->text(true);
        stream_->async_write(asio::buffer(writes_.front()), [self = Self()](beast::error_code error, std::size_t) {
            self->OnWrite(error);
        });
    }

    void OnWrite(beast::error_code error) {
        writing_ = false;
        if (finished_) return;
        if (error) return Finish("transport error: " + error.message());
        writes_.pop_front();
        if (!writes_.empty()) WriteNext();
        else if (closing_) SendClose();
    }

    void SendClose() {
        closing_ = false;
        writing_ = true;
        stream_->async_close(websocket::close_code::normal, [self = Self()](beast::error_code) { self->Abort(); });
    }

    tcp::resolver resolver_;
    std::optional<Stream> stream_;
    beast::flat_buffer buffer_;
    SocketUrl url_;
    std::uint64_t generation_;
    std::shared_ptr<TransportEventQueue> queue_;
    std::size_t maxFrameBytes_;
    std::deque<std::string> writes_;
    bool open_ = false;
    bool writing_ = false;
    bool closing_ = false;
    bool finished_ = false;
};

}  // namespace

class WebSocketTransport::Impl {
public:
    Impl(std::shared_ptr<TransportEventQueue> queue, const std::string& caFile, std::size_t maxFrameBytes)
        : caFile_(caFile), queue_(std::move(queue)), maxFrameBytes_(maxFrameBytes) {
        thread_ = std::thread([this] { io_.run(); });
    }

    ~Impl() {
        asio::post(io_, [this] {
            for (auto& [generation, session] : sessions_) {
                if (auto alive = session.lock()) alive->Abort();
            }
            sessions_.clear();
            io_.stop();
        });
        work_.reset();
        thread_.join();
    }

    void Open(std::uint64_t generation, SocketUrl url) {
        asio::post(io_, [this, generation, url = std::move(url)]() mutable {
            std::erase_if(sessions_, [](const auto& entry) { return entry.second.expired(); });
            if (url.secure) PrepareTls();
            if (!tlsError_.empty() && url.secure) {
                queue_->Push(TransportEvent{TransportEvent::Kind::Closed, generation, tlsError_, std::chrono::system_clock::now()});
                return;
            }
            std::shared_ptr<Session> session;
            if (url.secure) {
                session = std::make_shared<WebSocketSession<true>>(io_, tls_, std::move(url), generation, queue_, maxFrameBytes_);
            } else {
                session = std::make_shared<WebSocketSession<false>>(io_, tls_, std::move(url), generation, queue_, maxFrameBytes_);
            }
            sessions_[generation] = session;
            session->Start();
        });
    }

    // Loading the system's authorities takes tens of milliseconds: done once, on the I/O thread,
    // and only when a secure connection is first wanted.
    void PrepareTls() {
        if (tlsReady_) return;
        tlsReady_ = true;
        tls_.set_verify_mode(ssl::verify_peer);
        SSL_CTX_set_min_proto_version(tls_.native_handle(), TLS1_2_VERSION);
        beast::error_code error;
        if (caFile_.empty()) {
            tls_.set_default_verify_paths(error);
        } else {
            tls_.load_verify_file(caFile_, error);
            if (error) {
                tlsError_ = "cannot load the CA file " + caFile_ + ": " + error.message();
                engine::Log::Error("Socket.IO: " + tlsError_);
            }
        }
    }

    template <typename Action>
    void WithSession(std::uint64_t generation, Action action) {
        asio::post(io_, [this, generation, action = std::move(action)]() mutable {
            auto it = sessions_.find(generation);
            if (it == sessions_.end()) return;
            if (auto session = it->second.lock()) action(*session);
        });
    }

    void Forget(std::uint64_t generation) {
        asio::post(io_, [this, generation] { sessions_.erase(generation); });
    }

private:
    ssl::context tls_{ssl::context::tls_client};
    std::string caFile_;
    bool tlsReady_ = false;
    std::string tlsError_;
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
    std::shared_ptr<TransportEventQueue> queue_;
    std::size_t maxFrameBytes_;
    // Touched on the I/O thread only. Sessions are kept alive by their pending operations.
    std::unordered_map<std::uint64_t, std::weak_ptr<Session>> sessions_;
    std::thread thread_;
};

WebSocketTransport::WebSocketTransport(std::shared_ptr<TransportEventQueue> queue, const std::string& caFile,
                                       std::size_t maxFrameBytes)
    : impl_(std::make_unique<Impl>(std::move(queue), caFile, maxFrameBytes)) {}

WebSocketTransport::~WebSocketTransport() = default;

void WebSocketTransport::Open(std::uint64_t generation, const SocketUrl& url) { impl_->Open(generation, url); }

void WebSocketTransport::Send(std::uint64_t generation, std::string frame) {
    impl_->WithSession(generation, [frame = std::move(frame)](Session& session) mutable { session.Send(std::move(frame)); });
}

void WebSocketTransport::Close(std::uint64_t generation) {
    impl_->WithSession(generation, [](Session& session) { session.Close(); });
    impl_->Forget(generation);
}

void WebSocketTransport::Abort(std::uint64_t generation) {
    impl_->WithSession(generation, [](Session& session) { session.Abort(); });
    impl_->Forget(generation);
}

std::unique_ptr<SocketIoCore> CreateSocketIoClient(SocketIoOptions options, engine::Clock& clock) {
    auto queue = std::make_shared<TransportEventQueue>();
    auto transport = std::make_unique<WebSocketTransport>(queue, options.caFile, options.maxFrameBytes);
    return std::make_unique<SocketIoCore>(std::move(options), clock, std::move(queue), std::move(transport));
}

}  // namespace tolvani::net
