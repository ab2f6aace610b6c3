/*
 * Turns a host and port into endpoints and hands them to the caller from the loop. Digits are
 * posted straight back, while a name goes to a detached thread that fills a shared Answer and then
 * signals the loop. Each Resolve has its own cancelled flag, shared with its handler, so a later
 * Resolve, Cancel or the destructor silences the earlier lookup without waiting for its thread.
 */
#include "net/HostResolver.h"

#include <netdb.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/post.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace tolvani::net {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

}  // namespace

// Written by the lookup's thread before it signals, read by the loop after the signal.
struct HostResolver::Answer {
    std::mutex mutex;
    std::string error;
    Endpoints endpoints;
};

HostResolver::HostResolver(asio::io_context& io) : io_(io), wake_(io) {}

HostResolver::~HostResolver() { Cancel(); }

// Closing ends a pending wait with an error. The flag is needed as well: a posted handler has no
// descriptor to close, and a wait that has already completed can still be queued.
void HostResolver::Cancel() {
    *cancelled_ = true;
    boost::system::error_code ignored;
    wake_.close(ignored);
}

void HostResolver::Resolve(const std::string& host, const std::string& port, Done done) {
    Cancel();
    // A new flag, not the old one reset: handlers of the earlier lookup still hold that one and
    // would come back to life.
    cancelled_ = std::make_shared<bool>(false);
    boost::system::error_code numeric;
    asio::ip::address address = asio::ip::make_address(host, numeric);
    if (!numeric) {
        auto number = static_cast<std::uint16_t>(std::strtoul(port.c_str(), nullptr, 10));
        asio::post(io_, [cancelled = cancelled_, done = std::move(done), endpoint = tcp::endpoint(address, number)] {
            if (!*cancelled) done({}, Endpoints{endpoint});
        });
        return;
    }

    int signal = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The loop and the thread each own and close a descriptor of the same eventfd, so Cancel can
    // close the loop's while the thread still writes to a valid one.
    int signalForThread = signal < 0 ? -1 : dup(signal);
    if (signalForThread < 0) {
        if (signal >= 0) close(signal);
        asio::post(io_, [cancelled = cancelled_, done = std::move(done)] {
            if (!*cancelled) done("cannot start the name lookup", {});
        });
        return;
    }
    wake_.assign(signal);
    auto answer = std::make_shared<Answer>();
    // Captures copies and the shared answer, not `this`, so the thread may outlive the resolver.
    std::thread([answer, host, port, signalForThread] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_ADDRCONFIG;
        addrinfo* found = nullptr;
        int status = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
        {
            std::lock_guard lock(answer->mutex);
            if (status != 0) {
                answer->error = gai_strerror(status);
            } else {
                for (addrinfo* entry = found; entry; entry = entry->ai_next) {
                    tcp::endpoint endpoint;
                    if (entry->ai_addrlen > endpoint.capacity()) continue;
                    std::memcpy(endpoint.data(), entry->ai_addr, entry->ai_addrlen);
                    endpoint.resize(entry->ai_addrlen);
                    answer->endpoints.push_back(endpoint);
                }
                // An empty error means success, so a list with every entry skipped needs an error
                // of its own.
                if (answer->endpoints.empty()) answer->error = "no address";
            }
        }
        if (found) freeaddrinfo(found);
        // Signals after the lock is released, so the loop doesn't wait for it. The eventfd stays
        // readable, so a lookup that ends before async_wait isn't missed.
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t wrote = write(signalForThread, &one, sizeof one);
        close(signalForThread);
    }).detach();
    wake_.async_wait(asio::posix::descriptor_base::wait_read,
                     [cancelled = cancelled_, answer, done = std::move(done)](const boost::system::error_code& error) {
                         if (error || *cancelled) return;
                         std::string why;
                         Endpoints endpoints;
                         {
                             std::lock_guard lock(answer->mutex);
                             why = answer->error;
                             endpoints = std::move(answer->endpoints);
                         }
                         done(why, std::move(endpoints));
                     });
}

}  // namespace tolvani::net
