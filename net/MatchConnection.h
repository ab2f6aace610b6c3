#pragma once
// The app's one connection to the match server.
//
// It is created with the splash scene and lives in the app root through every scene change;
// later scenes find it with Find() and register their handlers on Client(), keeping the returned
// Subscriptions as members so that the handlers go with their scene. Scenes never open or close
// the connection themselves. The frame loop calls Poll() at the start of each frame and OnResume()
// when the app comes back from the background.

#include <memory>

#include "net/SocketIoClient.h"

namespace tolvani::net {

class MatchConnection {
public:
    // Takes the client (real or fake) and makes this the connection Find() returns.
    explicit MatchConnection(std::unique_ptr<SocketIoClient> client);
    MatchConnection(const MatchConnection&) = delete;
    MatchConnection& operator=(const MatchConnection&) = delete;
    ~MatchConnection();

    // The live connection, or nullptr before scene 0 made one (or after it was torn down).
    static MatchConnection* Find();

    SocketIoClient& Client() { return *client_; }
    // Connects unless already connecting or connected.
    void EnsureConnected();
    void Poll() { client_->Poll(); }
    void OnResume() { client_->CheckAlive(); }

private:
    std::unique_ptr<SocketIoClient> client_;
    MatchConnection* previous_ = nullptr;
};

}  // namespace tolvani::net
