#include "engine/NetworkChangeWatch.h"

#include <cerrno>

#if defined(__linux__)
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tolvani::engine {

NetworkChangeWatch::NetworkChangeWatch() {
#if defined(__linux__)
    socket_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (socket_ < 0) return;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket_);
        socket_ = -1;
    }
#endif
}

NetworkChangeWatch::~NetworkChangeWatch() {
#if defined(__linux__)
    if (socket_ >= 0) ::close(socket_);
#endif
}

bool NetworkChangeWatch::Changed() {
    bool changed = first_;
    first_ = false;
#if defined(__linux__)
    if (socket_ >= 0) {
        // What the announcements say does not matter, only that there were any: the list is read
        // again in full. An overrun socket (ENOBUFS) lost some, so it counts as a change too.
        char buffer[8192];
        for (;;) {
            const ssize_t got = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                changed = true;
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && errno == ENOBUFS) {
                changed = true;
                continue;
            }
            break;
        }
        return changed;
    }
#endif
    const auto now = std::chrono::steady_clock::now();
    if (changed || now - lastRead_ >= kFallbackInterval) {
        lastRead_ = now;
        return true;
    }
    return false;
}

}  // namespace tolvani::engine
