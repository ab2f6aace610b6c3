/*
 * Carries HTTP requests on one worker thread and gives the replies back on the frame thread. Send
 * keeps the callbacks in waiting and puts a Transfer in the inbox; the worker moves it to its
 * active map, drives it through a single libcurl multi handle and leaves the reply in done; Poll
 * then runs the callbacks, so no reply is delivered unless the frame thread keeps calling it. The
 * mutex guards inbox, cancelled, done and stopping, while waiting and nextId are used without a
 * lock and must stay on the frame thread. Calls to libcurl go through a function table filled at
 * run time.
 */
#include "net/CurlHttpClient.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/Log.h"

namespace tolvani::net {
namespace {

using engine::Log;

// libcurl and the two dozen libraries behind it (its TLS, Kerberos, LDAP, SSH, IDN) are opened
// when the first client's thread starts, not when the program starts: the window's first frame
// does not wait for them, and a program that makes no request never maps them.
struct CurlApi {
    // Each type is taken from curl.h with decltype, which names the function without using it, so
    // the program needs no link to the library.
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// Set once, after every function is resolved and libcurl is initialised, so a non-null pointer
// also means the load succeeded.
const CurlApi* LoadedCurl = nullptr;

// Opens the library and resolves every function; null, with why, when that fails. Once a process.
const CurlApi* LoadCurl(std::string& error) {
    // The outcome is kept for the whole process: after a failure, later calls return null with the
    // same text and do not try again.
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        // RTLD_NOW makes missing function symbols fail here, where the reason can be reported, and
        // not in the middle of a transfer. RTLD_LOCAL keeps the library's symbols out of other
        // libraries' lookups.
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = dlerror();
            failure = why ? why : "libcurl.so.4 cannot be opened";
            return;
        }
        static CurlApi api;
        bool complete = true;
        auto resolve = [&](auto& function, const char* name) {
            // The cast takes its type from the member, so the compiler cannot notice a name paired
            // with the wrong member; keep the pairs below matched.
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            complete = complete && function != nullptr;
        };
        resolve(api.easy_cleanup, "curl_easy_cleanup");
        resolve(api.easy_getinfo, "curl_easy_getinfo");
        resolve(api.easy_init, "curl_easy_init");
        resolve(api.easy_setopt, "curl_easy_setopt");
        resolve(api.easy_strerror, "curl_easy_strerror");
        resolve(api.global_init, "curl_global_init");
        resolve(api.multi_add_handle, "curl_multi_add_handle");
        resolve(api.multi_cleanup, "curl_multi_cleanup");
        resolve(api.multi_info_read, "curl_multi_info_read");
        resolve(api.multi_init, "curl_multi_init");
        resolve(api.multi_perform, "curl_multi_perform");
        resolve(api.multi_poll, "curl_multi_poll");
        resolve(api.multi_remove_handle, "curl_multi_remove_handle");
        resolve(api.multi_wakeup, "curl_multi_wakeup");
        resolve(api.slist_append, "curl_slist_append");
        resolve(api.slist_free_all, "curl_slist_free_all");
        if (!complete) {
            failure = "libcurl.so.4 lacks a function the client needs";
            return;
        }
        // Must come before any other libcurl call; the pointer is published only after it.
        api.global_init(CURL_GLOBAL_DEFAULT);
        LoadedCurl = &api;
    });
    // Empty after success, which lets StartWorker tell a failed load from a failed multi_init.
    error = failure;
    return LoadedCurl;
}

// Only called where LoadCurl has succeeded: on the client's thread after it, or for handles
// made there.
const CurlApi& Curl() { return *LoadedCurl; }

// Written by the worker and read by Poll. Both the Transfer and the Waiting entry share ownership,
// because either can go first. The two numbers are separate atomics, so a reader may see them from
// slightly different moments.
struct ProgressCell {
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> total{0};
};

// One transfer, owned by the worker thread from the moment it is handed over.
struct Transfer {
    std::uint64_t id = 0;
    HttpRequest request;  // callbacks stripped: those stay on the frame thread
    // libcurl reads the upload straight from this string, so it must stay unchanged until the
    // transfer ends.
    std::string requestBody;
    std::string body;
    std::size_t maxBodyBytes = 0;
    bool bodyTooLong = false;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    std::shared_ptr<ProgressCell> progress;
    std::shared_ptr<std::atomic<bool>> news;

    ~Transfer() {
        // The handle goes before the header list it refers to, and must already be off the multi
        // handle. A Transfer that was never configured has neither, so it can be destroyed even
        // where libcurl was not loaded.
        if (easy) Curl().easy_cleanup(easy);
        if (headers) Curl().slist_free_all(headers);
    }
};

// A body past its limit stops the transfer (curl fails it with a write error), so that a server
// that never stops sending cannot take all the memory; nothing is thrown on this thread.
std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    // The min keeps the unsigned subtraction from wrapping. With a limit of 1000 and 900 bytes
    // held, the room is 100: a chunk of 100 is taken, one of 101 is refused.
    if (bytes > transfer->maxBodyBytes - std::min(transfer->maxBodyBytes, transfer->body.size())) {
        transfer->bodyTooLong = true;
        // Any count other than the one offered makes curl abort; bodyTooLong lets the worker
        // report the limit in place of a plain write error.
        return 0;
    }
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
    // Depth 0 is the leaf. Certificates above it, and a leaf that has already failed, keep the
    // verdict they came with.
    if (!preverified || X509_STORE_CTX_get_error_depth(store) != 0) return preverified;
    X509* leaf = X509_STORE_CTX_get_current_cert(store);
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(leaf, NID_subject_alt_name, nullptr, nullptr));
    bool named = names && sk_GENERAL_NAME_num(names) > 0;
    // The decoded list is a copy owned by this function, and freeing null is allowed.
    GENERAL_NAMES_free(names);
    if (named) return 1;
    X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
    return 0;
}

CURLcode PrepareTls(CURL*, void* context, void*) {
    // Replaces the verify callback on the context curl has prepared for this connection. The cast
    // requires a libcurl whose TLS backend is OpenSSL.
    SSL_CTX_set_verify(static_cast<SSL_CTX*>(context), SSL_VERIFY_PEER, RequireSubjectAlternativeNames);
    return CURLE_OK;
}

int TrackProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    // Negative counts become 0, since the unsigned cast would turn them into huge numbers. A total
    // of 0 means the length is not known.
    transfer->progress->received = static_cast<std::uint64_t>(std::max<curl_off_t>(downloaded, 0));
    transfer->progress->total = static_cast<std::uint64_t>(std::max<curl_off_t>(downloadTotal, 0));
    // Any other value would abort the transfer.
    return 0;
}

// Downloads are bytes; only text replies are worth a look in the development log, and those by
// their field names, values masked unless harmless.
std::string BodyForLog(const std::string& body) {
    constexpr std::size_t kMax = 2000;
    for (unsigned char c : std::string_view(body).substr(0, kMax)) {
        // Tab is 0x09, so tabs and line breaks pass as text, while a zero byte marks the body as
        // binary. Only the first 2000 bytes are looked at.
        if (c < 0x09) return "<" + std::to_string(body.size()) + " bytes of binary data>";
    }
    // A body of exactly 2000 bytes is masked as a whole payload; from 2001 on it is cut, and the
    // fragment goes through MaskSecrets instead.
    if (body.size() <= kMax) return engine::MaskPayload(body);
    return engine::MaskSecrets(body.substr(0, kMax)) + "...";
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

// Poll and the request handles hold weak pointers to this, which is how they notice that the
// client is gone.
struct CurlHttpClient::Shared {
    // Made by the worker once the library is open; until then there is no poll to wake, and the
    // worker looks at the inbox before it first waits.
    std::atomic<CURLM*> multi{nullptr};
    std::mutex wakeLock;  // the handle is not cleaned up under a wake

    // Between the threads.
    std::mutex mutex;
    std::condition_variable newsArrived;
    std::vector<std::unique_ptr<Transfer>> inbox;
    std::vector<std::uint64_t> cancelled;
    std::vector<std::pair<std::uint64_t, HttpReply>> done;
    bool stopping = false;
    // Raised by the worker while transfers are active and taken down by Poll, so an idle frame
    // skips the progress walk.
    std::shared_ptr<std::atomic<bool>> progressNews = std::make_shared<std::atomic<bool>>(false);

    // Frame thread only.
    struct Waiting {
        HttpReplyHandler onReply;
        std::function<void(const HttpProgress&)> onProgress;
        std::shared_ptr<ProgressCell> progress;
        // The byte count last passed to onProgress. It starts at 0, so nothing is reported before
        // the first byte.
        std::uint64_t reported = 0;
        std::string url;
    };
    std::unordered_map<std::uint64_t, Waiting> waiting;
    std::uint64_t nextId = 1;

    void Wake() {
        std::lock_guard lock(wakeLock);
        // multi_wakeup is the multi call libcurl allows from another thread while the worker is
        // polling.
        if (CURLM* handle = multi.load()) Curl().multi_wakeup(handle);
    }
};

CurlHttpClient::CurlHttpClient(CurlHttpOptions options) : options_(std::move(options)), shared_(std::make_shared<Shared>()) {}

// The thread, and with it libcurl, start with the first request: a run that makes none (the
// splash and title screen of a new install) never loads them.
void CurlHttpClient::StartWorker() {
    // A plain pointer is enough because the destructor joins the thread before shared_ is
    // released.
    Shared* shared = shared_.get();
    CurlHttpOptions settings = options_;
    worker_ = std::thread([shared, settings] {
        std::string loadError;
        CURLM* multi = LoadCurl(loadError) ? Curl().multi_init() : nullptr;
        if (!multi) {
            // Without the library every request fails at once, with why.
            const std::string why = loadError.empty() ? "cannot start the HTTP client" : "no HTTP client: " + loadError;
            Log::Error(why);
            // The lock is held through the whole loop and let go only inside wait_for.
            std::unique_lock lock(shared->mutex);
            while (!shared->stopping) {
                for (auto& transfer : shared->inbox) {
                    HttpReply reply;
                    reply.error = why;
                    shared->done.emplace_back(transfer->id, std::move(reply));
                }
                if (!shared->inbox.empty()) shared->newsArrived.notify_all();
                shared->inbox.clear();
                // With no multi handle, Wake does nothing here, so a new request is noticed when
                // this wait runs out, up to 100 ms later. The destructor's notify ends it sooner.
                shared->newsArrived.wait_for(lock, std::chrono::milliseconds(100));
            }
            return;
        }
        shared->multi.store(multi);
        std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> active;
        auto finish = [&](Transfer* transfer, HttpReply reply) {
            // The id is copied first because the erase below destroys the transfer. The handle
            // leaves the multi before that, as Transfer's destructor cleans it up.
            std::uint64_t id = transfer->id;
            Curl().multi_remove_handle(multi, transfer->easy);
            active.erase(id);
            {
                std::lock_guard lock(shared->mutex);
                shared->done.emplace_back(id, std::move(reply));
            }
            shared->newsArrived.notify_all();
        };
        auto configure = [&](Transfer& transfer) -> bool {
            transfer.easy = Curl().easy_init();
            if (!transfer.easy) return false;
            CURL* easy = transfer.easy;
            const HttpRequest& request = transfer.request;
            Curl().easy_setopt(easy, CURLOPT_URL, request.url.c_str());
            // Leads from a finished handle back to its Transfer. The address holds because the map
            // moves only the unique_ptr, not the object.
            Curl().easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
            // Keeps libcurl from using signals for its timeouts, which does not work in a threaded
            // program.
            Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            Curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
            Curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            // Up to five redirects are followed. By libcurl's default a POST answered with 301,
            // 302 or 303 goes on as a GET.
            Curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
            Curl().easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
            Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
            Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
            Curl().easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, PrepareTls);
            // A request's own limit wins when it is above 0; otherwise the client's setting holds.
            transfer.maxBodyBytes = request.maxBodyBytes > 0 ? request.maxBodyBytes : settings.maxBodyBytes;
            // Turns away a reply whose announced length is over the limit; WriteBody catches one
            // that announces none.
            Curl().easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.maxBodyBytes));
            if (!settings.caFile.empty()) Curl().easy_setopt(easy, CURLOPT_CAINFO, settings.caFile.c_str());
            // Bounds only the connecting phase. No limit on the whole transfer is set here.
            Curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, settings.connectTimeoutSeconds);
            Curl().easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
            Curl().easy_setopt(easy, CURLOPT_USERAGENT, settings.userAgent.c_str());
            Curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
            Curl().easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
            // Without this libcurl does not call TrackProgress at all.
            Curl().easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
            Curl().easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, TrackProgress);
            Curl().easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
            Curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText);
            // The server answers at once; waiting for "100 Continue" would only add a round trip.
            transfer.headers = Curl().slist_append(transfer.headers, "Expect:");
            for (const auto& [name, value] : request.headers) {
                // A line break would end the header early and begin another one, so such a header
                // is left out and the request still goes.
                if (HasLineBreak(name) || HasLineBreak(value) || name.empty()) continue;
                transfer.headers = Curl().slist_append(transfer.headers, (name + ": " + value).c_str());
            }
            if (request.method == HttpMethod::Post) {
                if (request.form.HasFiles()) {
                    // Made once and used twice: the body and the Content-Type header must carry
                    // the same boundary.
                    std::string boundary = request.form.MakeBoundary();
                    transfer.requestBody = request.form.Multipart(boundary);
                    transfer.headers = Curl().slist_append(
                        transfer.headers, ("Content-Type: multipart/form-data; boundary=" + boundary).c_str());
                } else {
                    transfer.requestBody = request.form.UrlEncoded();
                    transfer.headers =
                        Curl().slist_append(transfer.headers, "Content-Type: application/x-www-form-urlencoded");
                }
                Curl().easy_setopt(easy, CURLOPT_POST, 1L);
                // libcurl keeps this pointer and does not copy the bytes, hence the body stored in
                // the Transfer.
                Curl().easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.requestBody.data());
                // The explicit size is needed because file data may contain zero bytes, where a
                // measured string would stop short.
                Curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.requestBody.size()));
            }
            Curl().easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
            return Curl().multi_add_handle(multi, easy) == CURLM_OK;
        };

        for (;;) {
            std::vector<std::unique_ptr<Transfer>> incoming;
            std::vector<std::uint64_t> cancels;
            {
                std::lock_guard lock(shared->mutex);
                if (shared->stopping) break;
                // Swapping empties both lists at once and keeps the lock short. A cancel is queued
                // after its request, so it cannot be seen here before the transfer has been.
                incoming.swap(shared->inbox);
                cancels.swap(shared->cancelled);
            }
            for (auto& transfer : incoming) {
                Transfer* raw = transfer.get();
                // Placed in the map before it is configured, so that finish can remove it in the
                // same way when configuring fails.
                active.emplace(raw->id, std::move(transfer));
                if (!configure(*raw)) {
                    HttpReply reply;
                    reply.error = "cannot start the transfer";
                    finish(raw, std::move(reply));
                }
            }
            // Runs after the new transfers are started, so a request sent and cancelled before
            // this pass is found and dropped. In the other order its id would be unknown and the
            // transfer would run on.
            for (std::uint64_t id : cancels) {
                auto it = active.find(id);
                // Already finished; Poll discards its reply because the waiting entry is gone.
                if (it == active.end()) continue;
                Curl().multi_remove_handle(multi, it->second->easy);
                active.erase(it);
            }
            int running = 0;
            // Does what can be done now without waiting. The running count is not used; the active
            // map decides how long to sleep.
            Curl().multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* message = Curl().multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                Transfer* transfer = nullptr;
                Curl().easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
                if (!transfer) continue;
                HttpReply reply;
                // Read for failures too, so a transfer cut off midway can still carry a status.
                // getinfo writes a long through this pointer.
                Curl().easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &reply.status);
                // An HTTP error such as 404 is still CURLE_OK, so it arrives with its body and
                // status and no error text.
                if (message->data.result == CURLE_OK) {
                    reply.body = std::move(transfer->body);
                    // Makes the final progress figure equal the size of the delivered body.
                    transfer->progress->received = reply.body.size();
                } else if (transfer->bodyTooLong || message->data.result == CURLE_FILESIZE_EXCEEDED) {
                    reply.error = "the reply is longer than the limit of " + std::to_string(transfer->maxBodyBytes) + " bytes";
                } else {
                    // The buffer holds the detailed reason when curl wrote one; otherwise the
                    // general text for the code is used.
                    reply.error = transfer->errorText[0] ? transfer->errorText : Curl().easy_strerror(message->data.result);
                }
                // Last, because removing the handle also invalidates the message.
                finish(transfer, std::move(reply));
            }
            // Set on each pass with active transfers, whether or not bytes arrived; Poll compares
            // the counts itself.
            if (!active.empty()) shared->progressNews->store(true);
            // Sleeps until a socket is ready, Wake is called or the time is up: at most 100 ms
            // with transfers running, one second when idle.
            Curl().multi_poll(multi, nullptr, 0, active.empty() ? 1000 : 100, nullptr);
        }
        // Handles come off the multi before their Transfers are destroyed, and the multi itself is
        // cleaned up last. These transfers get no reply.
        for (auto& [id, transfer] : active) Curl().multi_remove_handle(multi, transfer->easy);
        active.clear();
        {
            std::lock_guard lock(shared->wakeLock);
            // Under wakeLock, so a Wake has either finished with the handle or finds null.
            shared->multi.store(nullptr);
        }
        Curl().multi_cleanup(multi);
    });
}

CurlHttpClient::~CurlHttpClient() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->Wake();
    // Reaches the worker that runs without libcurl, which sleeps on this condition and not in a
    // poll.
    shared_->newsArrived.notify_all();
    if (worker_.joinable()) worker_.join();
    // Requests the worker never took are dropped; their handlers are not called.
    shared_->inbox.clear();
}

HttpRequestHandle CurlHttpClient::Send(HttpRequest request, HttpReplyHandler onReply) {
    if (!worker_.joinable()) StartWorker();
    auto transfer = std::make_unique<Transfer>();
    transfer->id = shared_->nextId++;
    transfer->progress = std::make_shared<ProgressCell>();
    // The callbacks are moved out and the address copied before the request itself moves into the
    // transfer. The values follow the field order of Waiting.
    Shared::Waiting waiting{std::move(onReply), std::move(request.onProgress), transfer->progress, 0, request.url};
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
    // Comes after the push; a wake before it could let the worker go back to sleep without seeing
    // the request.
    shared_->Wake();
    std::weak_ptr<Shared> weak = shared_;
    return HttpRequestHandle(weak, [weak, id] {
        auto shared = weak.lock();
        // Nothing to erase means the request was answered or cancelled before, so a repeated
        // cancel does nothing. The handler is destroyed without being called.
        if (!shared || shared->waiting.erase(id) == 0) return;
        {
            std::lock_guard lock(shared->mutex);
            shared->cancelled.push_back(id);
        }
        shared->Wake();
    });
}

void CurlHttpClient::Poll() {
    std::vector<std::pair<std::uint64_t, HttpReply>> finished;
    {
        std::lock_guard lock(shared_->mutex);
        // Taken out under the lock so the handlers run without it and may call Send or cancel.
        finished.swap(shared_->done);
    }
    // A callback may destroy the client. After each one this local pointer is checked, and no
    // member is touched once it has expired.
    std::weak_ptr<Shared> alive = shared_;
    auto reportProgress = [&](std::uint64_t id) {
        auto it = shared_->waiting.find(id);
        if (it == shared_->waiting.end() || !it->second.onProgress) return;
        HttpProgress progress{it->second.progress->received.load(), it->second.progress->total.load()};
        if (progress.received == it->second.reported) return;
        // Updated before the callback, which may erase this entry and leave the iterator invalid.
        it->second.reported = progress.received;
        auto report = it->second.onProgress;  // the callback may cancel its own request
        report(progress);
    };
    // Finished replies also trigger a round, so progress is reported before the reply itself is
    // delivered.
    if (shared_->progressNews->exchange(false) || !finished.empty()) {
        // The ids are copied because a callback may add or remove entries while the loop runs;
        // each one is looked up again.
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
        HttpReplyHandler handler = std::move(it->second.onReply);
        std::string url = std::move(it->second.url);
        // Erased before the handler runs, so the request no longer counts as in flight and
        // cancelling it from inside does nothing.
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

// Includes replies that have arrived but have not been handed out by Poll. Frame thread only, as
// waiting has no lock.
std::size_t CurlHttpClient::InFlight() const { return shared_->waiting.size(); }

bool CurlHttpClient::WaitForNews(std::chrono::milliseconds timeout) {
    std::unique_lock lock(shared_->mutex);
    // Returns true at once when a reply is already there and false when the time runs out.
    // Progress alone does not end the wait, and the replies stay in done until Poll.
    return shared_->newsArrived.wait_for(lock, timeout, [this] { return !shared_->done.empty(); });
}

}  // namespace tolvani::net
