/*
 * Records requests and answers them without a network, from replies scripted by address ending or
 * supplied later by request index. Send and Complete only queue a delivery; callbacks run in Poll,
 * as with a real client. The waiting map ties a request's id to its callbacks and to its place in
 * the record.
 */
#include "net/FakeHttpClient.h"

namespace tolvani::net {
namespace {
bool EndsWith(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}
}  // namespace

FakeHttpClient::FakeHttpClient() = default;
FakeHttpClient::~FakeHttpClient() = default;

HttpRequestHandle FakeHttpClient::Send(HttpRequest request, HttpReplyHandler onReply) {
    std::uint64_t id = nextId_++;
    std::size_t index = requests_.size();
    requests_.push_back(Recorded{request.method, request.url, request.headers, request.form, false, false});
    waiting_.emplace(id, Waiting{index, std::move(onReply), std::move(request.onProgress)});
    // The first list that matches and still has replies wins: with "login" scripted before
    // "/auto_login", a request to "/auto_login" uses up the "login" replies first.
    for (auto& [ending, replies] : scripts_) {
        if (!replies.empty() && EndsWith(request.url, ending)) {
            deliveries_.push_back(Delivery{id, false, std::move(replies.front()), {}});
            replies.pop_front();
            // Means that a reply is assigned, not yet delivered; Complete then refuses a second
            // one.
            requests_[index].completed = true;
            break;
        }
    }
    std::weak_ptr<int> alive = alive_;
    return HttpRequestHandle(alive, [this, id] {
        auto it = waiting_.find(id);
        if (it == waiting_.end()) return;
        requests_[it->second.index].cancelled = true;
        waiting_.erase(it);
    });
}

void FakeHttpClient::Poll() {
    std::vector<Delivery> now;
    // Deliveries queued by a callback wait for the next Poll.
    now.swap(deliveries_);
    std::weak_ptr<int> alive = alive_;
    for (Delivery& delivery : now) {
        auto it = waiting_.find(delivery.id);
        if (it == waiting_.end()) continue;
        if (delivery.isProgress) {
            // A copy is called, since the callback may cancel its own request and so destroy the
            // stored one.
            if (auto report = it->second.onProgress) report(delivery.progress);
        } else {
            HttpReplyHandler handler = std::move(it->second.onReply);
            waiting_.erase(it);
            if (handler) handler(std::move(delivery.reply));
        }
        if (alive.expired()) return;
    }
}

std::size_t FakeHttpClient::InFlight() const { return waiting_.size(); }

void FakeHttpClient::Script(std::string urlEnding, HttpReply reply) {
    for (auto& [ending, replies] : scripts_) {
        if (ending == urlEnding) {
            replies.push_back(std::move(reply));
            return;
        }
    }
    scripts_.emplace_back(std::move(urlEnding), std::deque<HttpReply>{std::move(reply)});
}

const FakeHttpClient::Recorded* FakeHttpClient::Last(std::string_view urlEnding) const {
    for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
        if (EndsWith(it->url, urlEnding)) return &*it;
    }
    return nullptr;
}

// Returns false when the request is unknown, cancelled, delivered or already has a reply.
bool FakeHttpClient::Complete(std::size_t index, HttpReply reply) {
    for (auto& [id, waiting] : waiting_) {
        if (waiting.index == index && !requests_[index].completed) {
            requests_[index].completed = true;
            deliveries_.push_back(Delivery{id, false, std::move(reply), {}});
            return true;
        }
    }
    return false;
}

// Call this before Complete: progress queued behind the reply is skipped, because the request is
// no longer waiting by then.
void FakeHttpClient::ReportProgress(std::size_t index, std::uint64_t received, std::uint64_t total) {
    for (auto& [id, waiting] : waiting_) {
        if (waiting.index == index) deliveries_.push_back(Delivery{id, true, {}, HttpProgress{received, total}});
    }
}

}  // namespace tolvani::net
