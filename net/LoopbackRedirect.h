#pragma once
// Receives the sign-in redirect on the loopback (RFC 8252, section 7.3): the app listens on
// 127.0.0.1 on a free port, the identity service sends the browser to
// http://127.0.0.1:PORT/callback?code=...&state=..., and the first request for that path ends the
// wait. Nothing else on the machine has to be registered, and no other program can claim the
// address while the app holds the port. Everything runs in Poll() on the frame thread, without
// blocking: the socket is non-blocking and requests are small.

#include <optional>
#include <string>
#include <vector>

namespace tolvani::net {

class LoopbackRedirect {
public:
    static constexpr std::size_t kMaxRequestBytes = 8192;
    static constexpr std::size_t kMaxConnections = 8;

    LoopbackRedirect() = default;
    LoopbackRedirect(const LoopbackRedirect&) = delete;
    LoopbackRedirect& operator=(const LoopbackRedirect&) = delete;
    ~LoopbackRedirect();

    // Starts listening on a free loopback port; false when no socket could be had.
    bool Listen();
    bool Listening() const { return listener_ >= 0; }
    // "http://127.0.0.1:PORT/callback".
    std::string RedirectUri() const;
    // The redirect URL once its request has arrived (the listener then closes); nothing before.
    std::optional<std::string> Poll();
    void Close();

private:
    struct Connection {
        int fd = -1;
        std::string received;
    };
    void Answer(int fd, const char* status, const char* text);

    int listener_ = -1;
    int port_ = 0;
    std::vector<Connection> connections_;
};

}  // namespace tolvani::net
