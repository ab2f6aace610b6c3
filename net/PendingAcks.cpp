/*
 * Keeps waiting emits in a map ordered by id and takes an entry out before running its callback,
 * so an entry is settled once. The bulk operations first collect ids and then hand them to
 * FailAll(), because a callback may add, answer or drop entries and so invalidate an iterator held
 * across it.
 */
#include "net/PendingAcks.h"

#include <vector>

namespace tolvani::net {

std::uint64_t PendingAcks::Add(AckHandler onAck, AckOptions options, double now) {
    std::uint64_t id = nextId_++;
    Entry entry;
    entry.onAck = std::move(onAck);
    entry.onFailure = std::move(options.onFailure);
    // A zero or negative time-out stores 0, which Expire() skips; 5 s added at time 12 falls due
    // at 17.
    entry.deadline = options.timeoutSeconds > 0 ? now + options.timeoutSeconds : 0;
    entries_.emplace(id, std::move(entry));
    return id;
}

void PendingAcks::MarkSent(std::uint64_t id) {
    auto it = entries_.find(id);
    if (it != entries_.end()) it->second.sent = true;
}

bool PendingAcks::Answer(std::uint64_t id, const nlohmann::json& data) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return false;
    // Remove before calling: the handler may emit again, or answer re-entrantly.
    AckHandler handler = std::move(it->second.onAck);
    entries_.erase(it);
    if (handler) handler(data);
    return true;
}

void PendingAcks::Fail(std::map<std::uint64_t, Entry>::iterator it, AckOutcome outcome) {
    AckFailureHandler failure = std::move(it->second.onFailure);
    entries_.erase(it);
    if (failure) failure(outcome);
}

bool PendingAcks::FailAll(const std::vector<std::uint64_t>& ids, AckOutcome outcome) {
    // The weak reference outlives this object, so the loop can tell after each callback whether
    // the registry still exists without touching a member.
    std::weak_ptr<int> alive = alive_;
    for (std::uint64_t id : ids) {
        auto it = entries_.find(id);
        // A callback earlier in the loop may already have settled this id.
        if (it == entries_.end()) continue;
        Fail(it, outcome);
        if (alive.expired()) return false;
    }
    return true;
}

bool PendingAcks::Expire(double now) {
    std::vector<std::uint64_t> expired;
    for (const auto& [id, entry] : entries_) {
        if (entry.deadline > 0 && now >= entry.deadline) expired.push_back(id);
    }
    return FailAll(expired, AckOutcome::TimedOut);
}

bool PendingAcks::DropSent() {
    std::vector<std::uint64_t> sent;
    for (const auto& [id, entry] : entries_) {
        if (entry.sent) sent.push_back(id);
    }
    return FailAll(sent, AckOutcome::Dropped);
}

bool PendingAcks::DropAll() {
    std::vector<std::uint64_t> all;
    for (const auto& [id, entry] : entries_) all.push_back(id);
    return FailAll(all, AckOutcome::Dropped);
}

bool PendingAcks::Drop(std::uint64_t id) { return FailAll({id}, AckOutcome::Dropped); }

}  // namespace tolvani::net
