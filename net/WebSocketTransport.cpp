// The transport's sessions, on the caller's loop or on a thread of its own; the sessions
// themselves (and Beast) live in WebSocketSessionPlain.cpp and WebSocketSessionTls*.cpp.
#include "net/WebSocketTransport.h"

#include <openssl/ssl.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>

#include <chrono>
#include <optional>
#include <thread>
#include <unordered_map>

#include "engine/Log.h"
#include "net/WebSocketSession.h"

namespace tolvani::net {
namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using Session = WebSocketSession;

// A loop of the transport's own, run by its thread until the transport goes.
struct OwnThread {
    asio::io_context io;
    // Without this guard, run() would return as soon as no handler was pending, and the thread
    // would end before the first Open.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    std::thread thread;
};

}  // namespace

// Keeps a weak reference to each session under its generation and passes each call through Run, so
// the sessions and the TLS state are touched on one thread whichever way the transport was made.
class WebSocketTransport::Impl {
public:
    // On the caller's loop: every call acts at once.
    Impl(NetworkLoop& loop, std::shared_ptr<TransportEvents> queue, const std::string& caFile, std::size_t maxFrameBytes)
        : io_(loop.Context()), caFile_(caFile), queue_(std::move(queue)), maxFrameBytes_(maxFrameBytes), binaryFrames_(false) {}

    // On a thread of its own: every call is handed to it.
    Impl(std::unique_ptr<OwnThread> own, std::shared_ptr<TransportEvents> queue, const std::string& caFile,
         std::size_t maxFrameBytes, bool binaryFrames)
        : own_(std::move(own)),
          io_(own_->io),
          caFile_(caFile),
          queue_(std::move(queue)),
          maxFrameBytes_(maxFrameBytes),
          binaryFrames_(binaryFrames) {
        // Started in the body, once every member exists, since a handler may use any of them; the
        // destructor joins the thread before they go.
        own_->thread = std::thread([this] { own_->io.run(); });
    }

    ~Impl() {
        if (!own_) {
            AbortAll();
            return;
        }
        // The sessions belong to the loop's thread, so the abort is posted to it. stop() then
        // makes run() return even if aborted operations still have completions waiting, and join()
        // does not wait for those.
        asio::post(io_, [this] {
            AbortAll();
            io_.stop();
        });
        own_->work.reset();
        own_->thread.join();
    }

    void Open(std::uint64_t generation, SocketUrl url) {
        Run([this, generation, url = std::move(url)]() mutable {
            std::erase_if(sessions_, [](const auto& entry) { return entry.second.expired(); });
            if (url.secure) PrepareTls();
            // A plain ws address goes on even after a TLS failure. For wss no session is made, and
            // the caller learns of it through a Closed event carrying the stored text.
            if (!tlsError_.empty() && url.secure) {
                queue_->Push(TransportEvent{TransportEvent::Kind::Closed, generation, tlsError_, std::chrono::system_clock::now()});
                return;
            }
            // Read now, because url is moved into the setup before the choice of maker below.
            bool secure = url.secure;
            WebSocketSessionSetup setup{io_, secure ? &*tls_ : nullptr, std::move(url), generation, queue_, maxFrameBytes_, binaryFrames_};
            std::shared_ptr<Session> session =
                secure ? MakeTlsWebSocketSession(std::move(setup)) : MakePlainWebSocketSession(std::move(setup));
            sessions_[generation] = session;
            session->Start();
        });
    }

    // Making the context (OpenSSL's start-up) and loading the system's authorities (tens of
    // milliseconds) are done once, and only when a secure connection is first wanted.
    void PrepareTls() {
        // A context that was made is kept, even if its CA file failed to load: tlsError_ then
        // stays set and later wss opens report it without another try. If the constructor threw,
        // tls_ is empty and the next secure Open tries again.
        if (tls_) return;
        tlsError_.clear();
        try {
            tls_.emplace(ssl::context::tls_client);
        } catch (const boost::system::system_error& failure) {
            tls_.reset();
            tlsError_ = std::string("no TLS context: ") + failure.what();
            engine::Log::Error("Socket.IO: " + tlsError_);
            return;
        }
        tls_->set_verify_mode(ssl::verify_peer);
        SSL_CTX_set_min_proto_version(tls_->native_handle(), TLS1_2_VERSION);
        boost::system::error_code error;
        // A CA file takes the place of the system's authorities; the two are not combined.
        if (caFile_.empty()) {
            tls_->set_default_verify_paths(error);
        } else {
            tls_->load_verify_file(caFile_, error);
            if (error) {
                tlsError_ = "cannot load the CA file " + caFile_ + ": " + error.message();
                engine::Log::Error("Socket.IO: " + tlsError_);
            }
        }
    }

    // An unknown generation or a session already gone drops the action without an event. lock()
    // keeps the session alive while the action runs, even if that action ends it.
    template <typename Action>
    void WithSession(std::uint64_t generation, Action action) {
        Run([this, generation, action = std::move(action)]() mutable {
            auto it = sessions_.find(generation);
            if (it == sessions_.end()) return;
            if (auto session = it->second.lock()) action(*session);
        });
    }

    void Forget(std::uint64_t generation) {
        Run([this, generation] { sessions_.erase(generation); });
    }

private:
    template <typename Action>
    void Run(Action action) {
        // On the caller's loop the action has finished when Run returns; on the own thread it may
        // not have begun, so it must own what it uses.
        if (own_) asio::post(io_, std::move(action));
        else action();
    }

    void AbortAll() {
        for (auto& [generation, session] : sessions_) {
            if (auto alive = session.lock()) alive->Abort();
        }
        sessions_.clear();
    }

    // Null means the caller's loop is used. Declared before io_, which the second constructor
    // binds to this object's context.
    std::unique_ptr<OwnThread> own_;
    asio::io_context& io_;
    std::optional<ssl::context> tls_;  // made by PrepareTls
    std::string caFile_;
    std::string tlsError_;
    std::shared_ptr<TransportEvents> queue_;
    std::size_t maxFrameBytes_;
    bool binaryFrames_;
    // Touched on the loop's thread only. Sessions are kept alive by their pending operations.
    std::unordered_map<std::uint64_t, std::weak_ptr<Session>> sessions_;
};

WebSocketTransport::WebSocketTransport(NetworkLoop& loop, std::shared_ptr<TransportBacklog> backlog, const std::string& caFile,
                                       std::size_t maxFrameBytes)
    : impl_(std::make_unique<Impl>(loop, std::move(backlog), caFile, maxFrameBytes)) {}

WebSocketTransport::WebSocketTransport(std::shared_ptr<TransportEventQueue> queue, const std::string& caFile,
                                       std::size_t maxFrameBytes, Frames frames)
    : impl_(std::make_unique<Impl>(std::make_unique<OwnThread>(), std::move(queue), caFile, maxFrameBytes,
                                   frames == Frames::Binary)) {}

WebSocketTransport::~WebSocketTransport() = default;

void WebSocketTransport::Open(std::uint64_t generation, const SocketUrl& url) { impl_->Open(generation, url); }

void WebSocketTransport::Send(std::uint64_t generation, std::string frame) {
    impl_->WithSession(generation, [frame = std::move(frame)](Session& session) mutable { session.Send(std::move(frame)); });
}

// The entry is dropped right after the call, so a later Send for this generation does nothing,
// while the closing session lives on through its pending operations.
void WebSocketTransport::Close(std::uint64_t generation) {
    impl_->WithSession(generation, [](Session& session) { session.Close(); });
    impl_->Forget(generation);
}

void WebSocketTransport::Abort(std::uint64_t generation) {
    impl_->WithSession(generation, [](Session& session) { session.Abort(); });
    impl_->Forget(generation);
}

std::unique_ptr<SocketIoCore> CreateSocketIoClient(SocketIoOptions options, engine::Clock& clock, NetworkLoop& loop) {
    // The backlog and the transport are made before the options are moved into the client, since
    // they read their limits and the CA file from them. Transport and client share this one
    // backlog.
    auto backlog = std::make_shared<TransportBacklog>(options.maxQueuedEvents, options.maxQueuedBytes);
    auto transport = std::make_unique<WebSocketTransport>(loop, backlog, options.caFile, options.maxFrameBytes);
    auto client = std::make_unique<SocketIoCore>(std::move(options), clock, loop.NetworkClock(), std::move(backlog),
                                                 std::move(transport));
    // Reading and handling share one budget a frame.
    client->ShareBudget(loop.BudgetClock(), loop.BudgetStart(), loop.BudgetSeconds());
    return client;
}

}  // namespace tolvani::net
