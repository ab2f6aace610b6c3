/*
 * Checks that a wait for an acknowledgement ends once, by answer, timeout or drop, and that its
 * callback may delete the registry. The callbacks append to one log, so the final comparison
 * covers their order as well as their number.
 */
#include "net/PendingAcks.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tolvani::net {
namespace {

struct Log {
    std::vector<std::string> lines;
    AckHandler Answered(std::string name) {
        return [this, name](const nlohmann::json& data) { lines.push_back(name + " answered " + data.dump()); };
    }
    AckOptions Failure(std::string name, double timeout = 0) {
        AckOptions options;
        options.timeoutSeconds = timeout;
        options.onFailure = [this, name](AckOutcome outcome) {
            lines.push_back(name + (outcome == AckOutcome::TimedOut ? " timed out" : " dropped"));
        };
        return options;
    }
};

TEST(PendingAcks, EachWaitEndsExactlyOnce) {
    PendingAcks acks;
    Log log;
    auto a = acks.Add(log.Answered("a"), log.Failure("a", 5), 0);
    auto b = acks.Add(log.Answered("b"), log.Failure("b", 10), 0);
    auto c = acks.Add(log.Answered("c"), log.Failure("c"), 0);
    auto d = acks.Add(log.Answered("d"), log.Failure("d"), 0);
    acks.MarkSent(a);
    acks.MarkSent(b);
    acks.MarkSent(c);
    EXPECT_TRUE(acks.Answer(a, 1));
    EXPECT_FALSE(acks.Answer(a, 2));
    // b was added at 0 with 10 seconds, so 9.9 leaves it waiting and exactly 10 ends it; c and d,
    // with a timeout of 0, stay.
    EXPECT_TRUE(acks.Expire(9.9));
    EXPECT_TRUE(acks.Expire(10));
    // Only c is left among the sent waits.
    EXPECT_TRUE(acks.DropSent());
    EXPECT_EQ(acks.Count(), 1u) << "the unsent one still waits";
    EXPECT_TRUE(acks.Drop(d));
    EXPECT_FALSE(acks.Answer(c, 3));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"a answered 1", "b timed out", "c dropped", "d dropped"}));
    EXPECT_EQ(acks.Count(), 0u);
}

TEST(PendingAcks, ACallbackMayDestroyTheRegistry) {
    auto acks = std::make_unique<PendingAcks>();
    AckOptions options;
    int calls = 0;
    options.onFailure = [&](AckOutcome) {
        ++calls;
        acks.reset();
    };
    acks->Add({}, options, 0);
    acks->Add({}, options, 0);
    PendingAcks* raw = acks.get();
    // The first callback frees the registry, so the false result tells the caller not to touch it
    // again, and the second wait's callback does not run.
    EXPECT_FALSE(raw->DropAll());
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tolvani::net
