/*
 * Ties a removal callback to the lifetime of the registry it acts on. Destruction and move
 * assignment both go through Reset, and a move empties the source, so the callback runs at most
 * once.
 */
#include "net/Subscription.h"

#include <utility>

namespace tolvani::net {

Subscription::Subscription(std::weak_ptr<void> owner, std::function<void()> remove)
    : owner_(std::move(owner)), remove_(std::move(remove)) {}

Subscription::Subscription(Subscription&& other) noexcept
    : owner_(std::move(other.owner_)), remove_(std::exchange(other.remove_, {})) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        Reset();
        owner_ = std::move(other.owner_);
        remove_ = std::exchange(other.remove_, {});
    }
    return *this;
}

Subscription::~Subscription() { Reset(); }

void Subscription::Reset() {
    // Emptied before the call, so a nested Reset finds nothing to do.
    auto remove = std::exchange(remove_, {});
    // The owner's lifetime token says whether the registry is still there to remove from.
    if (remove && !owner_.expired()) remove();
    owner_.reset();
}

bool Subscription::Active() const { return remove_ && !owner_.expired(); }

}  // namespace tolvani::net
