#pragma once
// Engine.IO v4 and Socket.IO v5 packets as they travel in WebSocket text frames.
//
// Decoding never throws and never trusts its input: anything that is not a well-formed packet
// comes back as an error text, which the client answers by closing the connection.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tolvani::net {

enum class EngineIoType : char { Open = '0', Close = '1', Ping = '2', Pong = '3', Message = '4', Upgrade = '5', Noop = '6' };

struct EngineIoPacket {
    EngineIoType type = EngineIoType::Noop;
    std::string data;
};

// The open packet's settings, times in milliseconds.
struct EngineIoHandshake {
    std::string sid;
    std::int64_t pingInterval = 0;
    std::int64_t pingTimeout = 0;
    std::int64_t maxPayload = 0;
};

enum class SocketIoType { Connect = 0, Disconnect = 1, Event = 2, Ack = 3, ConnectError = 4, BinaryEvent = 5, BinaryAck = 6 };

struct SocketIoPacket {
    SocketIoType type = SocketIoType::Event;
    std::string nsp = "/";
    std::optional<std::uint64_t> id;
    int attachments = 0;
    // Absent (null) when the packet carries no payload.
    nlohmann::json data;

    static SocketIoPacket Bare(SocketIoType type, nlohmann::json data = nullptr) {
        SocketIoPacket packet;
        packet.type = type;
        packet.data = std::move(data);
        return packet;
    }
};

template <typename T>
struct Decoded {
    std::optional<T> value;
    std::string error;
    explicit operator bool() const { return value.has_value(); }
};

// Payloads nested deeper than this are refused before parsing: deep nesting is never meaningful
// here and would make printing or copying the value recurse without bound.
inline constexpr int kMaxJsonDepth = 64;

// Parses JSON text under the depth limit. Returns a discarded value on any error.
nlohmann::json ParseJsonBounded(std::string_view text, int maxDepth = kMaxJsonDepth);
// JSON text of a value; invalid UTF-8 in strings is replaced rather than thrown on.
std::string DumpJson(const nlohmann::json& value);

Decoded<EngineIoPacket> DecodeEngineIo(std::string_view frame);
std::string EncodeEngineIo(EngineIoType type, std::string_view data = {});
Decoded<EngineIoHandshake> DecodeHandshake(std::string_view data);

// `text` is the data of an Engine.IO message packet.
Decoded<SocketIoPacket> DecodeSocketIo(std::string_view text);
// The Engine.IO message frame ("4" + packet) for a packet.
std::string EncodeSocketIoFrame(const SocketIoPacket& packet);
// An EVENT frame: name and optional single argument (null for none), with an optional ack id.
std::string EncodeEventFrame(std::string_view event, const nlohmann::json& argument, std::optional<std::uint64_t> id);

}  // namespace tolvani::net
