#pragma once
// The match server's address, split for the WebSocket connection.

#include <optional>
#include <string>
#include <string_view>

namespace tolvani::net {

struct SocketUrl {
    bool secure = false;
    std::string host;  // without brackets for IPv6 literals
    std::string port;
    // Path and query of the WebSocket request, always with the Engine.IO query.
    std::string target;
    bool hostIsAddress = false;

    // Accepts ws://, wss://, http:// and https://. A missing path becomes "/socket.io/", and the
    // query gains "EIO=4&transport=websocket" when it has no "EIO=" of its own.
    static std::optional<SocketUrl> Parse(std::string_view url, std::string* error = nullptr);
    std::string HostHeader() const;
};

}  // namespace tolvani::net
