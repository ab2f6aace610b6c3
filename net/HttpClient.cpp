/*
 * Builds requests and ties each transfer to the lifetime of its handle. A handle holds a cancel
 * function and a weak reference to its owner, and runs the function only while the owner is alive;
 * Fetch() gives up that tie and hands the reply to a promise.
 */
#include "net/HttpClient.h"

namespace tolvani::net {

HttpRequest HttpRequest::Get(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

HttpRequest HttpRequest::Post(std::string url, HttpForm form) {
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = std::move(url);
    request.form = std::move(form);
    return request;
}

HttpRequestHandle::HttpRequestHandle(std::weak_ptr<void> owner, std::function<void()> cancel)
    : owner_(std::move(owner)), cancel_(std::move(cancel)) {}

HttpRequestHandle::HttpRequestHandle(HttpRequestHandle&& other) noexcept
    : owner_(std::move(other.owner_)), cancel_(std::exchange(other.cancel_, {})) {}

HttpRequestHandle& HttpRequestHandle::operator=(HttpRequestHandle&& other) noexcept {
    if (this != &other) {
        Cancel();
        owner_ = std::move(other.owner_);
        cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
}

HttpRequestHandle::~HttpRequestHandle() { Cancel(); }

void HttpRequestHandle::Cancel() {
    // Emptied first, so that a nested or second Cancel() finds nothing to run.
    auto cancel = std::exchange(cancel_, {});
    if (cancel && !owner_.expired()) cancel();
    owner_.reset();
}

void HttpRequestHandle::Detach() {
    cancel_ = {};
    owner_.reset();
}

engine::Promise<HttpReply> HttpClient::Fetch(HttpRequest request) {
    engine::Promise<HttpReply> promise;
    // Without Detach() the temporary handle would cancel the request at once.
    Send(std::move(request), [promise](HttpReply reply) { promise.Set(std::move(reply)); }).Detach();
    return promise;
}

}  // namespace tolvani::net
