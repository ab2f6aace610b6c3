/*
 * Keeps an ordered list of JSON entries in memory: the shorter Record calls funnel into the
 * three-argument one, and Take moves the list out as one JSON array. The list has no lock, so
 * recording and taking belong on one thread.
 */
#include "engine/EventLog.h"

namespace tolvani::engine {

namespace {
// A long unattended run must not grow without bound; the oldest entries go first.
constexpr std::size_t kMaximumEntries = 10000;
}

EventLog& EventLog::Instance() {
    static EventLog log;
    return log;
}

void EventLog::Record(const std::string& kind, const std::string& detail) {
    // The explicit json picks the next overload; passing the plain string would call this one
    // again without end.
    Record(kind, nlohmann::json(detail));
}

void EventLog::Record(const std::string& kind, const nlohmann::json& detail) {
    Record(kind, detail, nlohmann::json::object());
}

void EventLog::Record(const std::string& kind, const nlohmann::json& detail, const nlohmann::json& fields) {
    // At 10000 entries the oldest 1000 go in one erase, so the cost of shifting the rest comes
    // once per thousand records.
    if (entries_.size() >= kMaximumEntries) entries_.erase(entries_.begin(), entries_.begin() + kMaximumEntries / 10);
    nlohmann::json entry = fields.is_object() ? fields : nlohmann::json::object();
    // Set after the copy, so a "kind" or "detail" inside fields is overwritten by the arguments.
    entry["kind"] = kind;
    entry["detail"] = detail;
    entries_.push_back(std::move(entry));
}

nlohmann::json EventLog::Take() {
    nlohmann::json out = nlohmann::json::array();
    for (auto& entry : entries_) out.push_back(std::move(entry));
    entries_.clear();
    return out;
}

}  // namespace tolvani::engine
