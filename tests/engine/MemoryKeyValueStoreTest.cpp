/*
 * Checks the two views of the in-memory store: the working entries that Get, Has and Keys read,
 * and the copy that Save publishes through Saved.
 */
#include "engine/MemoryKeyValueStore.h"

#include <gtest/gtest.h>

namespace tolvani::engine {
namespace {

TEST(MemoryKeyValueStoreTest, ChangesAreVisibleAtOnceAndDurableOnlyAfterSave) {
    MemoryKeyValueStore store;
    store.Set("b", "2");
    store.Set("a", "1");
    EXPECT_EQ(store.Get("a"), "1");
    // Sorted by key, not in the order of the Set calls.
    EXPECT_EQ(store.Keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(store.Saved().empty());

    EXPECT_TRUE(store.Save());
    store.Delete("a");
    EXPECT_FALSE(store.Has("a"));
    // The deletion is not saved yet.
    EXPECT_EQ(store.Saved().count("a"), 1u);

    store.DeleteAll();
    EXPECT_TRUE(store.Keys().empty());
    EXPECT_TRUE(store.Save());
    EXPECT_TRUE(store.Saved().empty());
    EXPECT_EQ(store.SaveCount(), 2);
}

}  // namespace
}  // namespace tolvani::engine
