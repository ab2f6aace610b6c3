#pragma once
// Tells whether the device's interfaces or addresses may have changed since the last look, so
// that the interface list is read again only then. On Linux it listens on a netlink route socket
// for the kernel's link, address and route announcements (one non-blocking receive a look); where
// there is none it answers yes at most once a second.
//
// Contract: one thread at a time.

#include <chrono>

namespace tolvani::engine {

class NetworkChangeWatch {
public:
    static constexpr std::chrono::milliseconds kFallbackInterval{1000};

    NetworkChangeWatch();
    ~NetworkChangeWatch();
    NetworkChangeWatch(const NetworkChangeWatch&) = delete;
    NetworkChangeWatch& operator=(const NetworkChangeWatch&) = delete;

    // True at the first call, then whenever a change was announced (or, without announcements,
    // when the fallback interval has passed) since the call that last answered true.
    bool Changed();
    // Whether the kernel's announcements are heard, rather than the once-a-second fallback.
    bool Notified() const { return socket_ >= 0; }

private:
    int socket_ = -1;
    bool first_ = true;
    std::chrono::steady_clock::time_point lastRead_{};
};

}  // namespace tolvani::engine
