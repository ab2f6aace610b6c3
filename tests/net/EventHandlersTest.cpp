/*
 * Pins down how handlers are added, called and removed, above all when this happens while an event
 * is being dispatched. Add returns a Subscription that owns the registration: the handler goes
 * when the Subscription is reset or destroyed, or when RemoveAll clears its event. Dispatch calls
 * the handlers of one event in the order they were added, and has to cope with handlers that
 * remove themselves or others, add new ones or destroy the registry.
 */
#include "net/EventHandlers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tolvani::net {
namespace {

TEST(EventHandlers, CallsEveryHandlerOfTheEventInOrder) {
    EventHandlers handlers;
    std::vector<std::string> calls;
    Subscription a = handlers.Add("startGame", [&](const nlohmann::json& data) { calls.push_back("a" + data.dump()); });
    Subscription b = handlers.Add("startGame", [&](const nlohmann::json&) { calls.push_back("b"); });
    Subscription other = handlers.Add("playerLeft", [&](const nlohmann::json&) { calls.push_back("other"); });
    // The payload 1 is dumped as "1", so the first handler records "a1".
    handlers.Dispatch("startGame", 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b"}));
}

TEST(EventHandlers, ASubscriptionRemovesItsHandlerWhenItGoes) {
    EventHandlers handlers;
    int calls = 0;
    {
        Subscription scoped = handlers.Add("pong", [&](const nlohmann::json&) { ++calls; });
        handlers.Dispatch("pong", nullptr);
    }
    handlers.Dispatch("pong", nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(handlers.Count("pong"), 0u);
}

TEST(EventHandlers, OffRemovesEveryHandlerOfTheEventOnly) {
    EventHandlers handlers;
    int calls = 0;
    Subscription a = handlers.Add("pong", [&](const nlohmann::json&) { ++calls; });
    Subscription b = handlers.Add("pong", [&](const nlohmann::json&) { ++calls; });
    Subscription c = handlers.Add("ping", [&](const nlohmann::json&) { calls += 10; });
    handlers.RemoveAll("pong");
    handlers.Dispatch("pong", nullptr);
    handlers.Dispatch("ping", nullptr);
    EXPECT_EQ(calls, 10);
    // RemoveAll also turns the Subscription objects inactive, although they are still in scope.
    EXPECT_FALSE(a.Active());
}

TEST(EventHandlers, AHandlerRemovedDuringADispatchIsNotCalledAfterwards) {
    EventHandlers handlers;
    std::vector<std::string> calls;
    Subscription second;
    // This handler removes the next one before its turn and then itself while still running, so
    // Dispatch must survive both. The second dispatch finds nobody to call.
    Subscription first = handlers.Add("e", [&](const nlohmann::json&) {
        calls.push_back("first");
        second.Reset();
        first.Reset();
    });
    second = handlers.Add("e", [&](const nlohmann::json&) { calls.push_back("second"); });
    handlers.Dispatch("e", nullptr);
    handlers.Dispatch("e", nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
}

TEST(EventHandlers, AHandlerAddedDuringADispatchWaitsForTheNextEvent) {
    EventHandlers handlers;
    int late = 0;
    Subscription added;
    Subscription adder = handlers.Add("e", [&](const nlohmann::json&) {
        // The check keeps the second dispatch from adding the handler again, which would replace
        // the one being counted.
        if (!added.Active()) added = handlers.Add("e", [&](const nlohmann::json&) { ++late; });
    });
    handlers.Dispatch("e", nullptr);
    EXPECT_EQ(late, 0);
    handlers.Dispatch("e", nullptr);
    EXPECT_EQ(late, 1);
}

TEST(EventHandlers, ASubscriptionMayOutliveItsRegistry) {
    Subscription survivor;
    {
        EventHandlers handlers;
        survivor = handlers.Add("e", [](const nlohmann::json&) {});
        EXPECT_TRUE(survivor.Active());
    }
    EXPECT_FALSE(survivor.Active());
    survivor.Reset();
}

TEST(EventHandlers, AHandlerMayDestroyTheRegistry) {
    auto handlers = std::make_unique<EventHandlers>();
    int after = 0;
    // The registry dies inside its own Dispatch call, which must then touch no member, skip the
    // next handler and return false.
    Subscription destroyer = handlers->Add("e", [&](const nlohmann::json&) { handlers.reset(); });
    Subscription next = handlers->Add("e", [&](const nlohmann::json&) { ++after; });
    EXPECT_FALSE(handlers->Dispatch("e", nullptr));
    EXPECT_EQ(after, 0);
}

}  // namespace
}  // namespace tolvani::net
