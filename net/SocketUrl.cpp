/*
 * Splits a server address into the parts a WebSocket connection needs and rebuilds the Host header
 * from them. Parse works from left to right: scheme, then authority, then path and query, each cut
 * from what the step before left over. A part it cannot accept ends the parse through Fail, so the
 * caller gets either a filled result or nullopt with a reason.
 */
#include "net/SocketUrl.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace tolvani::net {
namespace {

// Expects an IPv6 literal without its brackets, which inet_pton would reject. The 16 bytes fit the
// larger of the two address forms.
bool IsAddress(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

std::optional<SocketUrl> Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return std::nullopt;
}

}  // namespace

std::optional<SocketUrl> SocketUrl::Parse(std::string_view url, std::string* error) {
    SocketUrl result;
    std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) return Fail(error, "the address has no scheme");
    std::string scheme(url.substr(0, schemeEnd));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme == "wss" || scheme == "https") result.secure = true;
    else if (scheme != "ws" && scheme != "http") return Fail(error, "the scheme must be ws, wss, http or https");

    std::string_view rest = url.substr(schemeEnd + 3);
    std::size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view pathAndQuery = authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
    if (authority.find('@') != std::string_view::npos) return Fail(error, "user names in the address are not supported");

    std::string_view portText;
    if (!authority.empty() && authority.front() == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return Fail(error, "unterminated IPv6 address");
        result.host = std::string(authority.substr(1, close - 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return Fail(error, "bad text after the IPv6 address");
            portText = after.substr(1);
        }
    } else {
        std::size_t colon = authority.rfind(':');
        result.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
    }
    if (result.host.empty()) return Fail(error, "the address has no host");
    if (!portText.empty()) {
        // At most five digits keep std::stoi within int, and digits alone keep it from throwing;
        // 70000 passes here and fails the range check below.
        if (portText.size() > 5 || !std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return Fail(error, "bad port");
        int port = std::stoi(std::string(portText));
        if (port <= 0 || port > 65535) return Fail(error, "bad port");
        result.port = std::string(portText);
    } else {
        result.port = result.secure ? "443" : "80";
    }

    std::size_t hash = pathAndQuery.find('#');
    if (hash != std::string_view::npos) pathAndQuery = pathAndQuery.substr(0, hash);
    std::size_t question = pathAndQuery.find('?');
    std::string path(pathAndQuery.substr(0, question));
    std::string query = question == std::string_view::npos ? std::string() : std::string(pathAndQuery.substr(question + 1));
    if (path.empty() || path == "/") path = "/socket.io/";
    // "room=7" becomes "room=7&EIO=4&transport=websocket".
    if (query.find("EIO=") == std::string::npos) {
        query = query.empty() ? "EIO=4&transport=websocket" : query + "&EIO=4&transport=websocket";
    }
    result.target = path + "?" + query;
    result.hostIsAddress = IsAddress(result.host);
    return result;
}

std::string SocketUrl::HostHeader() const {
    // The host is stored without brackets, so a colon marks an IPv6 literal that needs them back:
    // "::1" with port 8080 gives "[::1]:8080".
    std::string name = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    bool defaultPort = (secure && port == "443") || (!secure && port == "80");
    return defaultPort ? name : name + ":" + port;
}

}  // namespace tolvani::net
