#pragma once
// What the app did that a player would see or hear outside the element tree: sounds by cue name,
// vibrations, toasts, share sheets, clipboard, browser and web-view openings, scene loads.
// Both backends record it; the automation command `events` reads and clears it.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tolvani::engine {

class EventLog {
public:
    static EventLog& Instance();

    void Record(const std::string& kind, const std::string& detail = {});
    void Record(const std::string& kind, const nlohmann::json& detail);
    // As above, with more fields beside "kind" and "detail" (a sound's channel and volume), so
    // readers that only know the two keep working.
    void Record(const std::string& kind, const nlohmann::json& detail, const nlohmann::json& fields);
    // Everything since the last Take, oldest first, and forget it.
    nlohmann::json Take();
    const std::vector<nlohmann::json>& Peek() const { return entries_; }
    void Clear() { entries_.clear(); }

private:
    std::vector<nlohmann::json> entries_;
};

}  // namespace tolvani::engine
