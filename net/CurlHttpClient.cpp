/*
 * Runs HTTP transfers through a curl multi handle on one worker thread and hands the replies back
 * on the frame thread. Send files the callbacks under an id in the waiting map and puts a Transfer
 * without them into the inbox; the worker drives it and puts the reply into done; Poll finds the
 * callbacks by id and calls them. The mutex guards inbox, cancelled, done and stopping, while
 * waiting and nextId are used without a lock and so belong to the frame thread. Progress passes
 * between the threads in atomics.
 */
#include "net/CurlHttpClient.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/Log.h"

namespace tolvani::net {
namespace {

using engine::Log;

// Written by the worker and read by Poll. The two counts are separate atomics, so a reader may see
// a new received beside an older total.
struct ProgressCell {
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> total{0};
};

// One transfer, owned by the worker thread from the moment it is handed over.
struct Transfer {
    std::uint64_t id = 0;
    HttpRequest request;  // callbacks stripped: those stay on the frame thread
    // curl keeps only a pointer to the POST data, so the bytes must stay here unchanged until the
    // transfer ends.
    std::string requestBody;
    std::string body;
    std::size_t maxBodyBytes = 0;
    // Set when WriteBody refuses data, so that the reply names the limit instead of curl's general
    // write error.
    bool bodyTooLong = false;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    // curl writes into this buffer during the transfer, so it has to live as long as the easy
    // handle. An empty text means curl gave no details.
    char errorText[CURL_ERROR_SIZE] = {};
    std::shared_ptr<ProgressCell> progress;
    std::shared_ptr<std::atomic<bool>> news;

    // The easy handle goes first because it still refers to the header list. It must have left the
    // multi handle before this runs.
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }
};

// A body past its limit stops the transfer (curl fails it with a write error), so that a server
// that never stops sending cannot take all the memory; nothing is thrown on this thread.
std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    // The inner min keeps the unsigned subtraction from wrapping. With a limit of 100 and 90 bytes
    // stored, 10 more are accepted and 11 are refused.
    if (bytes > transfer->maxBodyBytes - std::min(transfer->maxBodyBytes, transfer->body.size())) {
        transfer->bodyTooLong = true;
        return 0;
    }
    // An exception must not unwind through curl's C code, so a failed allocation stops the
    // transfer by the return value.
    try {
        transfer->body.append(data, bytes);
    } catch (const std::bad_alloc&) {
        transfer->bodyTooLong = true;
        return 0;
    }
    return bytes;
}

// Host names are checked against the certificate's subject alternative names only: a leaf
// certificate that has none, and so names its host by the common name alone, is refused.
int RequireSubjectAlternativeNames(int preverified, X509_STORE_CTX* store) {
    // OpenSSL calls this while it walks the certificate chain, and depth 0 is the server's own
    // certificate. Results for the other certificates, and failures already found, pass through
    // unchanged, so this check can add a refusal but not lift one.
    if (!preverified || X509_STORE_CTX_get_error_depth(store) != 0) return preverified;
    X509* leaf = X509_STORE_CTX_get_current_cert(store);
    // Null when the certificate has no such extension. The decoded list is a new object that must
    // be freed here; freeing null is allowed.
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(leaf, NID_subject_alt_name, nullptr, nullptr));
    bool named = names && sk_GENERAL_NAME_num(names) > 0;
    GENERAL_NAMES_free(names);
    if (named) return 1;
    X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
    return 0;
}

// curl calls this after applying its own TLS options, so the callback set here is the one in force
// during the handshake.
CURLcode PrepareTls(CURL*, void* context, void*) {
    SSL_CTX_set_verify(static_cast<SSL_CTX*>(context), SSL_VERIFY_PEER, RequireSubjectAlternativeNames);
    return CURLE_OK;
}

// A total of 0 means that the length is not known. Returning anything but 0 would normally make
// curl abort the transfer.
int TrackProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->progress->received = static_cast<std::uint64_t>(std::max<curl_off_t>(downloaded, 0));
    transfer->progress->total = static_cast<std::uint64_t>(std::max<curl_off_t>(downloadTotal, 0));
    return 0;
}

// Downloads are bytes; only text replies are worth a look in the development log, and those by
// their field names, values masked unless harmless.
std::string BodyForLog(const std::string& body) {
    // Only the first 2000 bytes are examined, and one byte below the tab character among them
    // marks the body as binary. A text of 2000 bytes is masked whole; one of 2001 is cut first and
    // then masked as a fragment.
    constexpr std::size_t kMax = 2000;
    for (unsigned char c : std::string_view(body).substr(0, kMax)) {
        if (c < 0x09) return "<" + std::to_string(body.size()) + " bytes of binary data>";
    }
    if (body.size() <= kMax) return engine::MaskPayload(body);
    return engine::MaskSecrets(body.substr(0, kMax)) + "...";
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

void InitialiseCurlOnce() {
    // curl's global setup has to come before the first handle is made, and several clients may be
    // constructed in one process.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// The state both threads work on. Cancel handles and Poll watch it through weak pointers, so its
// expiry tells them that the client is gone.
struct CurlHttpClient::Shared {
    CURLM* multi = nullptr;

    // Between the threads.
    std::mutex mutex;
    std::condition_variable newsArrived;
    std::vector<std::unique_ptr<Transfer>> inbox;
    std::vector<std::uint64_t> cancelled;
    // Replies in the order the worker finished them, held until the next Poll.
    std::vector<std::pair<std::uint64_t, HttpReply>> done;
    bool stopping = false;
    std::shared_ptr<std::atomic<bool>> progressNews = std::make_shared<std::atomic<bool>>(false);

    // Frame thread only.
    struct Waiting {
        HttpReplyHandler onReply;
        std::function<void(const HttpProgress&)> onProgress;
        std::shared_ptr<ProgressCell> progress;
        // The received count last passed to onProgress. It starts at 0, so no progress is reported
        // until the first bytes have come in.
        std::uint64_t reported = 0;
        std::string url;
    };
    std::unordered_map<std::uint64_t, Waiting> waiting;
    std::uint64_t nextId = 1;

    // curl_multi_wakeup is the one multi function that may be called from another thread while the
    // worker is using the handle.
    void Wake() { curl_multi_wakeup(multi); }
};

CurlHttpClient::CurlHttpClient(CurlHttpOptions options) : options_(std::move(options)), shared_(std::make_shared<Shared>()) {
    InitialiseCurlOnce();
    shared_->multi = curl_multi_init();
    // A raw pointer is enough for the worker, because the destructor joins the thread before it
    // lets go of shared_.
    Shared* shared = shared_.get();
    CurlHttpOptions settings = options_;
    worker_ = std::thread([shared, settings] {
        std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> active;
        // Takes a transfer out of curl and queues its reply. The id is read first because
        // active.erase destroys the Transfer, and the easy handle must leave the multi handle
        // before that. The caller must not touch the transfer afterwards.
        auto finish = [&](Transfer* transfer, HttpReply reply) {
            std::uint64_t id = transfer->id;
            curl_multi_remove_handle(shared->multi, transfer->easy);
            active.erase(id);
            {
                std::lock_guard lock(shared->mutex);
                shared->done.emplace_back(id, std::move(reply));
            }
            shared->newsArrived.notify_all();
        };
        // Builds the easy handle on the worker thread. False means that curl gave no handle or the
        // multi handle refused it; the loop then answers with an error reply, so the caller still
        // hears back.
        auto configure = [&](Transfer& transfer) -> bool {
            transfer.easy = curl_easy_init();
            if (!transfer.easy) return false;
            CURL* easy = transfer.easy;
            const HttpRequest& request = transfer.request;
            curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
            // Leads from a finished easy handle back to its Transfer. The address stays valid when
            // the active map grows, because the map holds only a unique_ptr.
            curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
            // Keeps curl from using signals for its timeouts, which does not work with several
            // threads.
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, PrepareTls);
            // A request's own limit wins when it is above 0; otherwise the client's applies, by
            // default 8u << 20 = 8388608 bytes.
            transfer.maxBodyBytes = request.maxBodyBytes > 0 ? request.maxBodyBytes : settings.maxBodyBytes;
            // Lets curl refuse a reply whose announced length is over the limit; WriteBody covers
            // those that announce none.
            curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.maxBodyBytes));
            if (!settings.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, settings.caFile.c_str());
            curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, settings.connectTimeoutSeconds);
            curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
            curl_easy_setopt(easy, CURLOPT_USERAGENT, settings.userAgent.c_str());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
            // curl calls the progress function only when this option is 0.
            curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, TrackProgress);
            curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
            curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText);
            // The server answers at once; waiting for "100 Continue" would only add a round trip.
            transfer.headers = curl_slist_append(transfer.headers, "Expect:");
            for (const auto& [name, value] : request.headers) {
                // A line break would start a further header line, so such a header is left out and
                // the request goes on without it.
                if (HasLineBreak(name) || HasLineBreak(value) || name.empty()) continue;
                transfer.headers = curl_slist_append(transfer.headers, (name + ": " + value).c_str());
            }
            if (request.method == HttpMethod::Post) {
                if (request.form.HasFiles()) {
                    // The same boundary must appear in the body and in the Content-Type header, so
                    // it is made once and used for both.
                    std::string boundary = request.form.MakeBoundary();
                    transfer.requestBody = request.form.Multipart(boundary);
                    transfer.headers = curl_slist_append(
                        transfer.headers, ("Content-Type: multipart/form-data; boundary=" + boundary).c_str());
                } else {
                    transfer.requestBody = request.form.UrlEncoded();
                    transfer.headers =
                        curl_slist_append(transfer.headers, "Content-Type: application/x-www-form-urlencoded");
                }
                curl_easy_setopt(easy, CURLOPT_POST, 1L);
                // The size is given explicitly, because a file part may contain zero bytes, at
                // which curl would otherwise end the body.
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.requestBody.data());
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.requestBody.size()));
            }
            // Set after the last append. curl does not copy the list, so it is freed only with the
            // Transfer.
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
            return curl_multi_add_handle(shared->multi, easy) == CURLM_OK;
        };

        // One round takes over new work, applies cancellations, lets curl move data, queues the
        // finished replies and then sleeps until there is more to do.
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> incoming;
            std::vector<std::uint64_t> cancels;
            {
                std::lock_guard lock(shared->mutex);
                if (shared->stopping) break;
                // Swapping the lists out keeps the lock short; no curl call is made while it is
                // held.
                incoming.swap(shared->inbox);
                cancels.swap(shared->cancelled);
            }
            for (auto& transfer : incoming) {
                Transfer* raw = transfer.get();
                // The transfer must be in active before configure runs, since finish erases it
                // from there on failure. The raw pointer survives the move of the unique_ptr.
                active.emplace(raw->id, std::move(transfer));
                if (!configure(*raw)) {
                    HttpReply reply;
                    reply.error = "cannot start the transfer";
                    finish(raw, std::move(reply));
                }
            }
            // Cancels come after new transfers, so a request sent and cancelled within one round
            // is found in active and removed. An id no longer there has already finished, and Poll
            // drops its reply.
            for (std::uint64_t id : cancels) {
                auto it = active.find(id);
                if (it == active.end()) continue;
                curl_multi_remove_handle(shared->multi, it->second->easy);
                active.erase(it);
            }
            int running = 0;
            curl_multi_perform(shared->multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(shared->multi, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                Transfer* transfer = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
                if (!transfer) continue;
                HttpReply reply;
                curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &reply.status);
                // This covers the transfer only: an HTTP status such as 404 also arrives here, as
                // a reply with a body and no error.
                if (message->data.result == CURLE_OK) {
                    reply.body = std::move(transfer->body);
                    // Poll reports progress before it delivers replies, so the last report matches
                    // the length of the delivered body.
                    transfer->progress->received = reply.body.size();
                } else if (transfer->bodyTooLong || message->data.result == CURLE_FILESIZE_EXCEEDED) {
                    reply.error = "the reply is longer than the limit of " + std::to_string(transfer->maxBodyBytes) + " bytes";
                } else {
                    reply.error = transfer->errorText[0] ? transfer->errorText : curl_easy_strerror(message->data.result);
                }
                finish(transfer, std::move(reply));
            }
            // Raised whether or not bytes have moved; Poll compares the counts before it calls
            // anyone.
            if (!active.empty()) shared->progressNews->store(true);
            // Sleeps until there is socket activity or a Wake, at most 100 ms with transfers
            // running and 1000 ms without.
            curl_multi_poll(shared->multi, nullptr, 0, active.empty() ? 1000 : 100, nullptr);
        }
        // Transfers still running at the stop get no reply. Their handles must leave the multi
        // handle before they are destroyed.
        for (auto& [id, transfer] : active) curl_multi_remove_handle(shared->multi, transfer->easy);
        active.clear();
    });
}

// The order matters: set the flag, wake the worker out of its sleep, join it, and only then clean
// up the multi handle it was using. Transfers still in the inbox have no curl handle yet and are
// simply dropped.
CurlHttpClient::~CurlHttpClient() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->Wake();
    worker_.join();
    curl_multi_cleanup(shared_->multi);
    shared_->multi = nullptr;
    shared_->inbox.clear();
}

HttpRequestHandle CurlHttpClient::Send(HttpRequest request, HttpReplyHandler onReply) {
    auto transfer = std::make_unique<Transfer>();
    transfer->id = shared_->nextId++;
    transfer->progress = std::make_shared<ProgressCell>();
    // Everything Poll needs later is taken out here, before the request moves to the worker.
    Shared::Waiting waiting{std::move(onReply), std::move(request.onProgress), transfer->progress, 0, request.url};
    // A moved-from std::function may still hold something, so it is cleared to keep the callback
    // off the worker thread.
    request.onProgress = nullptr;
    if (Log::Enabled()) {
        std::string line = (request.method == HttpMethod::Post ? "HTTP POST " : "HTTP GET ") + request.url;
        if (request.method == HttpMethod::Post) line += " " + request.form.DescribeForLog();
        Log::Debug(line);
    }
    transfer->request = std::move(request);
    std::uint64_t id = transfer->id;
    shared_->waiting.emplace(id, std::move(waiting));
    {
        std::lock_guard lock(shared_->mutex);
        shared_->inbox.push_back(std::move(transfer));
    }
    shared_->Wake();
    std::weak_ptr<Shared> weak = shared_;
    return HttpRequestHandle(weak, [weak, id] {
        // Does nothing once the client is gone or the reply has been delivered, or on a second
        // cancel. Erasing the entry drops the callbacks at once, even when the reply is already in
        // done. It changes waiting without a lock, so cancel on the frame thread.
        auto shared = weak.lock();
        if (!shared || shared->waiting.erase(id) == 0) return;
        {
            std::lock_guard lock(shared->mutex);
            shared->cancelled.push_back(id);
        }
        shared->Wake();
    });
}

// Takes the finished replies under the lock but runs the callbacks without it, so they may send or
// cancel requests themselves.
void CurlHttpClient::Poll() {
    std::vector<std::pair<std::uint64_t, HttpReply>> finished;
    {
        std::lock_guard lock(shared_->mutex);
        finished.swap(shared_->done);
    }
    // A callback may destroy the client. After each one this pointer is checked, and Poll returns
    // before it touches a member again.
    std::weak_ptr<Shared> alive = shared_;
    auto reportProgress = [&](std::uint64_t id) {
        auto it = shared_->waiting.find(id);
        if (it == shared_->waiting.end() || !it->second.onProgress) return;
        HttpProgress progress{it->second.progress->received.load(), it->second.progress->total.load()};
        if (progress.received == it->second.reported) return;
        it->second.reported = progress.received;
        auto report = it->second.onProgress;  // the callback may cancel its own request
        report(progress);
    };
    if (shared_->progressNews->exchange(false) || !finished.empty()) {
        // The ids are copied because a progress callback may add or remove entries in waiting,
        // which would upset a loop over the map.
        std::vector<std::uint64_t> ids;
        for (const auto& [id, waiting] : shared_->waiting) ids.push_back(id);
        for (std::uint64_t id : ids) {
            reportProgress(id);
            if (alive.expired()) return;
        }
    }
    for (auto& [id, reply] : finished) {
        auto it = shared_->waiting.find(id);
        if (it == shared_->waiting.end()) continue;  // cancelled meanwhile
        // The entry is removed before the handler runs, so InFlight no longer counts the request
        // and cancelling it from inside the handler has no effect.
        HttpReplyHandler handler = std::move(it->second.onReply);
        std::string url = std::move(it->second.url);
        shared_->waiting.erase(it);
        if (Log::Enabled()) {
            if (reply.Failed()) Log::Info("HTTP " + url + " failed: " + reply.error);
            else Log::Debug("HTTP " + std::to_string(reply.status) + " " + url + " (" + std::to_string(reply.body.size()) +
                            " bytes): " + BodyForLog(reply.body));
        }
        if (handler) handler(std::move(reply));
        if (alive.expired()) return;
    }
}

// Counts requests whose reply Poll has not delivered yet, including those already finished by the
// worker; cancelled ones are out at once.
std::size_t CurlHttpClient::InFlight() const { return shared_->waiting.size(); }

bool CurlHttpClient::WaitForNews(std::chrono::milliseconds timeout) {
    // A reply queued before the call ends the wait at once. It stays in done, so Poll must still
    // be called to deliver it.
    std::unique_lock lock(shared_->mutex);
    return shared_->newsArrived.wait_for(lock, timeout, [this] { return !shared_->done.empty(); });
}

}  // namespace tolvani::net
