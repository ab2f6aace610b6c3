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
    // Seeds the reconnection jitter; 0 takes a random seed.
    std::uint64_t randomSeed = 0;
};

}  // namespace tolvani::net
