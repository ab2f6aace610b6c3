#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/ReconnectBackoff.h"

namespace tolvani::net {

struct SocketIoOptions {
    std::string url;
    // A PEM file of the authorities to trust for wss instead of the system's store (a local
    // server's own CA). Empty: the system's store. Peer and host name are verified either way.
    std::string caFile;
    bool reconnect = true;
    ReconnectOptions backoff;
    // Emits kept while disconnected; beyond this the oldest is dropped (its acknowledgement fails).
    std::size_t maxBufferedEmits = 256;
    // An attempt that has not joined the namespace within this many seconds counts as failed.
    double connectTimeoutSeconds = 20;
    // Larger frames from the server close the connection.
    std::size_t maxFrameBytes = 1u << 20;
    // Events read and not yet handled; the connection stops reading at either bound.
    std::size_t maxQueuedEvents = 4096;
    std::size_t maxQueuedBytes = 4u << 20;
    // Poll() stops handling events once it has spent this much real time, so frames keep their
    // pace under any load; what is left waits for the next frame (at least one event per Poll). A
    // client made on a NetworkLoop shares the loop's budget instead: reading and handling together.
    double pollBudgetSeconds = 0.004;
    // A backlog that stays at least half full this long (on the network's clock) means the server sends faster
    // than the client can ever handle: the connection is closed and reconnection takes over.
    double floodSeconds = 3;
    // The server's ping settings are kept within these bounds, in seconds: each at least
    // minPingSeconds, and the two together (the longest silence before the connection counts as
    // lost) at most maxPingSeconds. A server that offers days would keep a dead connection
    // "connected", one that offers nothing would drop it at once.
    double minPingSeconds = 0.1;
    double maxPingSeconds = 60;
    // Seeds the reconnection jitter; 0 takes a random seed.
    std::uint64_t randomSeed = 0;
};

}  // namespace tolvani::net
