/*
 * Checks that one connection, found through a static lookup, serves scene after scene. The lookup
 * gives null before construction and after destruction. A fake server on a virtual clock replaces
 * the network, and events reach handlers when Poll runs.
 */
#include "net/MatchConnection.h"

#include <gtest/gtest.h>

#include "engine/Clock.h"
#include "net/FakeSocketIoClient.h"

namespace tolvani::net {
namespace {

TEST(MatchConnection, LaterScenesFindTheOneConnectionAndTheirHandlersGoWithThem) {
    engine::VirtualClock clock;
    EXPECT_EQ(MatchConnection::Find(), nullptr);
    auto fake = std::make_unique<FakeSocketIoClient>(clock);
    // The connection takes ownership of the fake, so this pointer is good only inside the block
    // below.
    FakeSocketIoClient* server = fake.get();
    {
        MatchConnection connection(std::move(fake));
        ASSERT_EQ(MatchConnection::Find(), &connection);
        connection.EnsureConnected();
        connection.Poll();
        EXPECT_TRUE(connection.Client().IsConnected());
        connection.EnsureConnected();
        EXPECT_EQ(server->Attempts(), 1);

        int calls = 0;
        {
            // A scene's controller keeps its subscriptions; the scene ends, they go.
            Subscription onStart = MatchConnection::Find()->Client().On("startGame", [&](const nlohmann::json&) { ++calls; });
            server->Deliver("startGame", nlohmann::json::object());
            connection.Poll();
        }
        // The subscription ended with its block, so this second delivery must leave calls at 1.
        server->Deliver("startGame", nlohmann::json::object());
        connection.Poll();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(connection.Client().IsConnected()) << "the connection outlives the scene";
    }
    EXPECT_EQ(MatchConnection::Find(), nullptr);
}

}  // namespace
}  // namespace tolvani::net
