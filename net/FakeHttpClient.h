#pragma once
// An HTTP client with no network, for testing code that makes web requests.
//
// Every request is recorded. A reply scripted for a URL ending is given to the next request whose
// URL ends so; other requests wait until the test completes them. Replies and progress are
// delivered at the next Poll(), on the frame thread, as the real client does.

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "net/HttpClient.h"

namespace tolvani::net {

class FakeHttpClient final : public HttpClient {
public:
    struct Recorded {
        HttpMethod method = HttpMethod::Get;
        std::string url;
        std::vector<std::pair<std::string, std::string>> headers;
        HttpForm form;
        bool cancelled = false;
        bool completed = false;
    };

    FakeHttpClient();
    ~FakeHttpClient() override;

    HttpRequestHandle Send(HttpRequest request, HttpReplyHandler onReply) override;
    void Poll() override;
    std::size_t InFlight() const override;

    // Replies, in order, for the next requests whose URL ends with `urlEnding`.
    void Script(std::string urlEnding, HttpReply reply);
    const std::vector<Recorded>& Requests() const { return requests_; }
    // The last request whose URL ends with `urlEnding`, or nullptr.
    const Recorded* Last(std::string_view urlEnding) const;
    // Answers request number `index`; false if it was already answered or cancelled.
    bool Complete(std::size_t index, HttpReply reply);
    void ReportProgress(std::size_t index, std::uint64_t received, std::uint64_t total);

private:
    struct Waiting {
        std::size_t index;
        HttpReplyHandler onReply;
        std::function<void(const HttpProgress&)> onProgress;
    };
    struct Delivery {
        std::uint64_t id;
        bool isProgress;
        HttpReply reply;
        HttpProgress progress;
    };

    std::vector<Recorded> requests_;
    std::map<std::uint64_t, Waiting> waiting_;
    std::vector<Delivery> deliveries_;
    std::vector<std::pair<std::string, std::deque<HttpReply>>> scripts_;
    std::uint64_t nextId_ = 1;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tolvani::net
