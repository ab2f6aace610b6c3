/*
 * Keeps handlers in one list and calls those whose event name matches. Add gives each entry an id,
 * and the Subscription it returns removes the entry by that id, or does nothing once the registry
 * is gone. Dispatch works from a copy of the matching handlers, so the list may change while they
 * run.
 */
#include "net/EventHandlers.h"

#include <algorithm>

namespace tolvani::net {

EventHandlers::EventHandlers() : state_(std::make_shared<State>()) {}

EventHandlers::~EventHandlers() = default;

Subscription EventHandlers::Add(std::string event, EventHandler handler) {
    std::uint64_t id = state_->nextId++;
    auto token = std::make_shared<int>(0);
    state_->entries.push_back({id, std::move(event), std::make_shared<EventHandler>(std::move(handler)), token});
    std::weak_ptr<State> weak = state_;
    return Subscription(token, [weak, id] {
        if (auto state = weak.lock()) {
            std::erase_if(state->entries, [id](const Entry& entry) { return entry.id == id; });
        }
    });
}

void EventHandlers::RemoveAll(std::string_view event) {
    std::erase_if(state_->entries, [event](const Entry& entry) { return entry.event == event; });
}

void EventHandlers::Clear() { state_->entries.clear(); }

std::size_t EventHandlers::Count(std::string_view event) const {
    return static_cast<std::size_t>(std::count_if(state_->entries.begin(), state_->entries.end(),
                                                  [event](const Entry& entry) { return entry.event == event; }));
}

bool EventHandlers::Dispatch(std::string_view event, const nlohmann::json& data) {
    // The registry may be destroyed by any handler: the state is watched, never held, across a call.
    std::weak_ptr<State> watched = state_;
    // The shared pointers keep a handler alive until its call returns, even if it removes itself.
    std::vector<std::pair<std::uint64_t, std::shared_ptr<EventHandler>>> targets;
    for (const Entry& entry : state_->entries) {
        if (entry.event == event) targets.emplace_back(entry.id, entry.handler);
    }
    for (auto& [id, handler] : targets) {
        {
            std::shared_ptr<State> state = watched.lock();
            if (!state) return false;
            // The id is compared, not the name, so a handler removed and added again during the
            // dispatch waits for the next event.
            bool stillRegistered = std::any_of(state->entries.begin(), state->entries.end(),
                                               [id = id](const Entry& entry) { return entry.id == id; });
            if (!stillRegistered) continue;
        }
        if (*handler) (*handler)(data);
    }
    // Catches a registry destroyed by the last handler, after which the loop makes no further
    // check.
    return !watched.expired();
}

}  // namespace tolvani::net
