#pragma once
// Handlers by event name, called on the frame thread.
//
// Any number of handlers may listen to one event; they run in the order they were added. A
// handler may add or remove handlers (its own included) while it runs: a handler removed during
// a dispatch is not called afterwards, one added during a dispatch is called from the next event.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/Subscription.h"

namespace tolvani::net {

using EventHandler = std::function<void(const nlohmann::json& data)>;

class EventHandlers {
public:
    EventHandlers();
    EventHandlers(const EventHandlers&) = delete;
    EventHandlers& operator=(const EventHandlers&) = delete;
    ~EventHandlers();

    Subscription Add(std::string event, EventHandler handler);
    void RemoveAll(std::string_view event);
    void Clear();
    std::size_t Count(std::string_view event) const;

    // Calls every handler of the event with the data. Returns false if the registry was destroyed
    // by one of the handlers (the caller must then stop touching its owner).
    bool Dispatch(std::string_view event, const nlohmann::json& data);

private:
    struct Entry {
        std::uint64_t id;
        std::string event;
        std::shared_ptr<EventHandler> handler;
        // Lives as long as the entry: the subscription watches it to know it still means something.
        std::shared_ptr<int> token;
    };
    struct State {
        std::vector<Entry> entries;
        std::uint64_t nextId = 1;
    };

    std::shared_ptr<State> state_;
};

}  // namespace tolvani::net
