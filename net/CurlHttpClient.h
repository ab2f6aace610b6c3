#pragma once
// The real HTTP client: libcurl's multi interface on one worker thread, started by the first
// request, which opens libcurl itself (so the program does not load it, and the two dozen
// libraries behind it, at start).
// Where libcurl cannot be opened, every request fails with why.
//
// TLS is always verified (chain and host name, and only a name of the certificate's subject
// alternative names counts); only http and https are spoken, redirects included. Reply bodies are
// bounded. Nothing here blocks the frame thread.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

#include "net/HttpClient.h"

namespace tolvani::net {

struct CurlHttpOptions {
    // A PEM file of the authorities to trust instead of the system's store (a local server's own
    // CA); empty: the system's store.
    std::string caFile;
    long connectTimeoutSeconds = 30;
    // A reply body kept in memory may be at most this long; a longer one fails the request
    // (a request may set its own limit, as a download does).
    std::size_t maxBodyBytes = 8u << 20;
    std::string userAgent = "Tolvani";
};

class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(CurlHttpOptions options = {});
    // Stops every transfer; no callback runs after this.
    ~CurlHttpClient() override;

    HttpRequestHandle Send(HttpRequest request, HttpReplyHandler onReply) override;
    void Poll() override;
    std::size_t InFlight() const override;

    // Blocks until a reply or progress is waiting, or the time is up (tests and tools only).
    bool WaitForNews(std::chrono::milliseconds timeout);

    struct Shared;

private:
    void StartWorker();

    CurlHttpOptions options_;
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
};

}  // namespace tolvani::net
