#pragma once
// Web requests without blocking the frame loop.
//
// Threading: requests are made on the frame thread; transfers run on the client's own thread;
// replies and progress reach the caller on the frame thread, inside Poll() (called at the start of
// each frame). A request belongs to its HttpRequestHandle: destroying or cancelling the handle
// stops the transfer, frees it, and guarantees the callback is never called. For timed sequences,
// Fetch() returns a promise instead; a sequence stopped while waiting simply never reads it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Routine.h"
#include "net/HttpForm.h"

namespace tolvani::net {

struct HttpReply {
    // The body as received (bytes, for downloads). Empty when the transfer failed.
    std::string body;
    // Empty when an HTTP exchange took place (whatever its status); otherwise what went wrong:
    // refused connection, name not found, certificate not trusted, cancelled...
    std::string error;
    long status = 0;
    bool Failed() const { return !error.empty(); }
};

struct HttpProgress {
    std::uint64_t received = 0;
    std::uint64_t total = 0;  // 0 while the size is unknown
    // From 0 to 1; 0 while the size is unknown.
    double Fraction() const { return total == 0 ? 0.0 : static_cast<double>(received) / static_cast<double>(total); }
};

enum class HttpMethod { Get, Post };

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    HttpForm form;
    // The longest reply body accepted, in bytes; 0 takes the client's limit. Downloads of large
    // files set their own. A longer body fails the request.
    std::size_t maxBodyBytes = 0;
    // Download progress, on the frame thread, at most once per Poll.
    std::function<void(const HttpProgress&)> onProgress;

    static HttpRequest Get(std::string url);
    static HttpRequest Post(std::string url, HttpForm form);
};

using HttpReplyHandler = std::function<void(HttpReply reply)>;

class [[nodiscard]] HttpRequestHandle {
public:
    HttpRequestHandle() = default;
    HttpRequestHandle(std::weak_ptr<void> owner, std::function<void()> cancel);
    HttpRequestHandle(HttpRequestHandle&& other) noexcept;
    HttpRequestHandle& operator=(HttpRequestHandle&& other) noexcept;
    HttpRequestHandle(const HttpRequestHandle&) = delete;
    HttpRequestHandle& operator=(const HttpRequestHandle&) = delete;
    ~HttpRequestHandle();

    // Stops the transfer; its callback will not run.
    void Cancel();
    // Lets the request run to its end without an owner (its callback still runs).
    void Detach();

private:
    std::weak_ptr<void> owner_;
    std::function<void()> cancel_;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;

    virtual HttpRequestHandle Send(HttpRequest request, HttpReplyHandler onReply) = 0;
    // `co_await http.Fetch(request)`; the request runs to its end.
    engine::Promise<HttpReply> Fetch(HttpRequest request);
    // Delivers finished replies and progress; called once at the start of every frame.
    virtual void Poll() = 0;
    // Requests started and not yet delivered or cancelled.
    virtual std::size_t InFlight() const = 0;
};

}  // namespace tolvani::net
