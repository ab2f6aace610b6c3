/*
 * Checks how a server address is split into the parts needed to connect and to write the HTTP
 * upgrade request, and which addresses are refused.
 */
#include "net/SocketUrl.h"

#include <gtest/gtest.h>

namespace tolvani::net {
namespace {

TEST(SocketUrl, SplitsMatchServerAddresses) {
    struct Case {
        std::string url;
        bool secure;
        // The port defaults to 443 for the secure schemes, and the Host header leaves that port
        // out but keeps 4200. An empty path or a bare slash becomes the Socket.IO path, missing
        // query parameters follow those already there, and a fragment is cut off. IPv6 brackets
        // are removed from host but stay in the header.
        std::string host, port, target, hostHeader;
        bool address;
    } cases[] = {
        {"wss://match.example.org/socket.io/?EIO=4&transport=websocket", true, "match.example.org", "443",
         "/socket.io/?EIO=4&transport=websocket", "match.example.org", false},
        {"ws://127.0.0.1:4200/socket.io/?EIO=4&transport=websocket", false, "127.0.0.1", "4200",
         "/socket.io/?EIO=4&transport=websocket", "127.0.0.1:4200", true},
        {"ws://localhost:81", false, "localhost", "81", "/socket.io/?EIO=4&transport=websocket", "localhost:81", false},
        {"https://h/", true, "h", "443", "/socket.io/?EIO=4&transport=websocket", "h", false},
        {"ws://[::1]:9/socket.io/?x=1", false, "::1", "9", "/socket.io/?x=1&EIO=4&transport=websocket", "[::1]:9", true},
        {"WSS://H:443/custom/?EIO=4&transport=websocket#frag", true, "H", "443", "/custom/?EIO=4&transport=websocket", "H", false},
    };
    for (const Case& c : cases) {
        std::string error;
        auto url = SocketUrl::Parse(c.url, &error);
        ASSERT_TRUE(url) << c.url << ": " << error;
        EXPECT_EQ(url->secure, c.secure) << c.url;
        EXPECT_EQ(url->host, c.host) << c.url;
        EXPECT_EQ(url->port, c.port) << c.url;
        EXPECT_EQ(url->target, c.target) << c.url;
        EXPECT_EQ(url->HostHeader(), c.hostHeader) << c.url;
        EXPECT_EQ(url->hostIsAddress, c.address) << c.url;
    }
}

TEST(SocketUrl, RefusesAddressesItCannotConnectTo) {
    // Refused are a missing or foreign scheme, an empty host, ports that are not numbers from 1 to
    // 65535, an unclosed bracket and user information before the host.
    for (std::string url : {"", "match.example.org", "ftp://h/", "ws://", "ws://:80/", "ws://h:0/", "ws://h:70000/",
                            "ws://h:8a/", "ws://[::1/", "ws://user@h/"}) {
        EXPECT_FALSE(SocketUrl::Parse(url)) << url;
    }
}

}  // namespace
}  // namespace tolvani::net
