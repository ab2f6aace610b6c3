/*
 * Runs a tiny HTTP server for a single expected request. Listen() opens the socket and learns its
 * port, RedirectUri() builds the address from it, and repeated Poll() calls accept connections,
 * gather their bytes and answer once a request line is complete. The first match closes everything
 * and returns the full URL; another wait needs Listen() again.
 */
#include "net/LoopbackRedirect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tolvani::net {
namespace {

constexpr const char* kPath = "/callback";

void NonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }

}  // namespace

LoopbackRedirect::~LoopbackRedirect() { Close(); }

bool LoopbackRedirect::Listen() {
    Close();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname() then writes the chosen port back
    // into address.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        return false;
    }
    NonBlocking(fd);
    listener_ = fd;
    port_ = ntohs(address.sin_port);
    return true;
}

std::string LoopbackRedirect::RedirectUri() const {
    return "http://127.0.0.1:" + std::to_string(port_) + kPath;
}

// Leaves the socket open; Poll() closes it. MSG_NOSIGNAL makes a send to a browser that has gone
// away fail with an error instead of raising SIGPIPE.
void LoopbackRedirect::Answer(int fd, const char* status, const char* text) {
    const std::string body = std::string("<!doctype html><title>Tolvani</title><p>") + text + "</p>";
    const std::string reply = std::string("HTTP/1.1 ") + status + "\r\nContent-Type: text/html; charset=utf-8\r\n" +
                              "Cache-Control: no-store\r\nConnection: close\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
    // Best effort: the browser's page is a courtesy, the code is what counts.
    [[maybe_unused]] const ssize_t sent = send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
}

std::optional<std::string> LoopbackRedirect::Poll() {
    if (listener_ < 0) return std::nullopt;
    for (;;) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        // When the list is full the oldest connection makes room, so idle ones do not block new
        // arrivals.
        if (connections_.size() >= kMaxConnections) {
            ::close(connections_.front().fd);
            connections_.erase(connections_.begin());
        }
        connections_.push_back({fd, {}});
    }
    std::optional<std::string> result;
    for (auto it = connections_.begin(); it != connections_.end();) {
        char buffer[2048];
        bool done = false;
        // Reads until the socket has nothing more for now; a request split over several frames
        // builds up in received.
        for (;;) {
            const ssize_t got = recv(it->fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                it->received.append(buffer, static_cast<std::size_t>(got));
                if (it->received.size() > kMaxRequestBytes) {
                    Answer(it->fd, "431 Request Header Fields Too Large", "Request too large.");
                    done = true;
                    break;
                }
                continue;
            }
            // Zero means the peer has closed its side; EAGAIN just means waiting for the next
            // Poll().
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) done = true;
            break;
        }
        const std::size_t lineEnd = it->received.find("\r\n");
        if (!done && lineEnd != std::string::npos && !result) {
            // "GET /callback?code=...&state=... HTTP/1.1"
            const std::string line = it->received.substr(0, lineEnd);
            const std::size_t firstSpace = line.find(' ');
            const std::size_t lastSpace = line.rfind(' ');
            const std::string method = line.substr(0, firstSpace);
            // For "GET /callback?code=a HTTP/1.1" the spaces are at 3 and 20, so the target is the
            // 16 characters from 4.
            const std::string target =
                firstSpace != std::string::npos && lastSpace > firstSpace ? line.substr(firstSpace + 1, lastSpace - firstSpace - 1) : "";
            const std::string path = target.substr(0, target.find('?'));
            if (method == "GET" && path == kPath) {
                Answer(it->fd, "200 OK", "Signed in. You can close this window and go back to the game.");
                result = "http://127.0.0.1:" + std::to_string(port_) + target;
            } else {
                Answer(it->fd, "404 Not Found", "Not found.");
            }
            done = true;
        }
        if (done) {
            ::close(it->fd);
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
    // Done only after the loop, because Close() empties connections_ and would invalidate the
    // iterator.
    if (result) Close();
    return result;
}

void LoopbackRedirect::Close() {
    for (Connection& connection : connections_) ::close(connection.fd);
    connections_.clear();
    if (listener_ >= 0) ::close(listener_);
    // Marks the object as not listening, so a second Close() does nothing; port_ keeps its last
    // value.
    listener_ = -1;
}

}  // namespace tolvani::net
