#pragma once
// Acknowledgements the client waits for, on the frame thread.
//
// Each waiting emit has an id. An answer runs its handler once; a time-out, a dropped connection
// or a closed client runs its failure handler instead (when the caller gave one). Unknown or late
// answers are ignored.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tolvani::net {

enum class AckOutcome { Answered, TimedOut, Dropped };

using AckHandler = std::function<void(const nlohmann::json& data)>;
using AckFailureHandler = std::function<void(AckOutcome outcome)>;

struct AckOptions {
    // Seconds on the client's clock; 0 waits until the answer comes or the connection drops.
    double timeoutSeconds = 0;
    AckFailureHandler onFailure;
};

class PendingAcks {
public:
    std::uint64_t Add(AckHandler onAck, AckOptions options, double now);
    void MarkSent(std::uint64_t id);
    // Runs the handler of an answered id; false when nothing waited for it.
    bool Answer(std::uint64_t id, const nlohmann::json& data);
    // The following run failure callbacks; they return false when a callback destroyed this
    // registry (its owner must then stop at once).
    bool Expire(double now);
    // The connection dropped: what was sent on it will never be answered.
    bool DropSent();
    bool DropAll();
    bool Drop(std::uint64_t id);
    std::size_t Count() const { return entries_.size(); }

private:
    struct Entry {
        AckHandler onAck;
        AckFailureHandler onFailure;
        double deadline = 0;  // 0: none
        bool sent = false;
    };
    void Fail(std::map<std::uint64_t, Entry>::iterator it, AckOutcome outcome);

    bool FailAll(const std::vector<std::uint64_t>& ids, AckOutcome outcome);

    std::map<std::uint64_t, Entry> entries_;
    std::uint64_t nextId_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tolvani::net
