#pragma once
// A registered event handler, removed when this object is destroyed or reset.
//
// Controllers keep their subscriptions as members, so the handlers of a scene go with it. A
// subscription may outlive the client it came from: resetting it then does nothing.

#include <cstdint>
#include <functional>
#include <memory>

namespace tolvani::net {

class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<void> owner, std::function<void()> remove);
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();

    // Removes the handler now. Safe to call more than once, and inside the handler itself.
    void Reset();
    // Still registered: not reset, not removed with Off(), and the client is still there.
    bool Active() const;

private:
    std::weak_ptr<void> owner_;
    std::function<void()> remove_;
};

}  // namespace tolvani::net
