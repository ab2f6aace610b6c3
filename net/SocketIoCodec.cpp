/*
 * Turns text frames into packets and back, in two layers: an Engine.IO frame is one type character
 * plus data, and the data of a message frame is a Socket.IO packet with its own type digit,
 * optional parts and a JSON payload. Decoders read from left to right and return either a value or
 * an error text. JSON from the peer passes through ParseJsonBounded, which checks the nesting
 * before a parser sees it. The encoders write the parts in the same order. The functions share no
 * state.
 */
#include "net/SocketIoCodec.h"

#include <cctype>
#include <limits>

#include "net/JsonText.h"

namespace tolvani::net {
namespace {

// Counts brackets outside strings without matching their kinds, since the parser finds such errors
// afterwards. With a limit of 1, the second bracket of [[1]] raises the depth to 2 and the text is
// refused.
bool WithinDepth(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Skips the escaped character, so that \" inside a string does not end it.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void AppendDecimal(std::string& out, std::uint64_t value) {
    // Twenty digits hold the largest 64-bit value, 18446744073709551615. They are filled from the
    // end, and the loop body runs once even for 0, which gives "0".
    char digits[20];
    std::size_t at = sizeof digits;
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    out.append(digits + at, sizeof digits - at);
}

}  // namespace

nlohmann::json ParseJsonBounded(std::string_view text, int maxDepth) {
    // Too deep a text gives the same discarded value as a syntax error, so callers need one test
    // for both.
    if (!WithinDepth(text, maxDepth)) return nlohmann::json(nlohmann::json::value_t::discarded);
    // When ParsePlainJson gives nothing, the full parser decides; with exceptions off it reports
    // bad text as a discarded value.
    if (std::optional<nlohmann::json> plain = ParsePlainJson(text)) return std::move(*plain);
    return nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

std::string DumpJson(const nlohmann::json& value) {
    std::string text;
    AppendJson(text, value);
    return text;
}

Decoded<EngineIoPacket> DecodeEngineIo(std::string_view frame) {
    Decoded<EngineIoPacket> result;
    if (frame.empty()) {
        result.error = "empty frame";
        return result;
    }
    char kind = frame.front();
    // The enumerators are the characters '0' to '6' themselves, so this range check makes the cast
    // below valid.
    if (kind < '0' || kind > '6') {
        result.error = "unknown Engine.IO packet type";
        return result;
    }
    result.value = EngineIoPacket{static_cast<EngineIoType>(kind), std::string(frame.substr(1))};
    return result;
}

std::string EncodeEngineIo(EngineIoType type, std::string_view data) {
    std::string frame(1, static_cast<char>(type));
    frame.append(data);
    return frame;
}

Decoded<EngineIoHandshake> DecodeHandshake(std::string_view data) {
    Decoded<EngineIoHandshake> result;
    nlohmann::json json = ParseJsonBounded(data);
    if (!json.is_object()) {
        result.error = "open packet is not a JSON object";
        return result;
    }
    // Accepts whole numbers from 1 to 2147483647; a missing optional key passes and leaves the
    // field at 0.
    auto positiveInteger = [&](const char* key, std::int64_t& out, bool required) {
        auto it = json.find(key);
        if (it == json.end()) return !required;
        if (!it->is_number_integer() && !it->is_number_unsigned()) return false;
        // Tested as unsigned first, because a value above the signed 64-bit range would turn
        // negative in the conversion below.
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return false;
        std::int64_t value = it->get<std::int64_t>();
        if (value <= 0 || value > std::numeric_limits<std::int32_t>::max()) return false;
        out = value;
        return true;
    };
    EngineIoHandshake handshake;
    auto sid = json.find("sid");
    if (sid == json.end() || !sid->is_string()) {
        result.error = "open packet without sid";
        return result;
    }
    handshake.sid = sid->get<std::string>();
    if (!positiveInteger("pingInterval", handshake.pingInterval, true) ||
        !positiveInteger("pingTimeout", handshake.pingTimeout, true) ||
        !positiveInteger("maxPayload", handshake.maxPayload, false)) {
        result.error = "open packet with bad ping settings";
        return result;
    }
    result.value = std::move(handshake);
    return result;
}

Decoded<SocketIoPacket> DecodeSocketIo(std::string_view text) {
    Decoded<SocketIoPacket> result;
    auto fail = [&](const char* why) {
        result.error = why;
        result.value.reset();
        return result;
    };
    if (text.empty() || text[0] < '0' || text[0] > '6') return fail("unknown Socket.IO packet type");
    SocketIoPacket packet;
    packet.type = static_cast<SocketIoType>(text[0] - '0');
    std::size_t at = 1;

    if (packet.type == SocketIoType::BinaryEvent || packet.type == SocketIoType::BinaryAck) {
        std::size_t start = at;
        int count = 0;
        while (at < text.size() && IsDigit(text[at])) {
            // At most six digits, so the count stays within 999999 and cannot overflow an int.
            // "51-[...]" gives one attachment.
            if (at - start >= 6) return fail("attachment count too long");
            count = count * 10 + (text[at] - '0');
            ++at;
        }
        if (at == start || at >= text.size() || text[at] != '-') return fail("bad attachment count");
        packet.attachments = count;
        ++at;
    }

    // A namespace runs up to the comma: "2/chat,12["hi"]" gives "/chat", then id 12. Without a
    // comma the rest of the text is the namespace, and neither id nor payload follows.
    if (at < text.size() && text[at] == '/') {
        std::size_t comma = text.find(',', at);
        if (comma == std::string_view::npos) {
            packet.nsp = std::string(text.substr(at));
            at = text.size();
        } else {
            packet.nsp = std::string(text.substr(at, comma - at));
            at = comma + 1;
        }
    }

    if (at < text.size() && IsDigit(text[at])) {
        std::uint64_t id = 0;
        std::size_t start = at;
        while (at < text.size() && IsDigit(text[at])) {
            // Eighteen digits stay below 10^18, well inside 64 bits, so the sum cannot overflow.
            if (at - start >= 18) return fail("acknowledgement id too long");
            id = id * 10 + static_cast<std::uint64_t>(text[at] - '0');
            ++at;
        }
        packet.id = id;
    }

    std::string_view payload = text.substr(at);
    if (!payload.empty()) {
        packet.data = ParseJsonBounded(payload);
        if (packet.data.is_discarded()) return fail("payload is not valid JSON");
    }

    const nlohmann::json& data = packet.data;
    // These shape checks let SocketIoCore::HandlePacket take the event name with front() and
    // dereference the acknowledgement id without testing again.
    switch (packet.type) {
        case SocketIoType::Connect:
            if (!data.is_null() && !data.is_object()) return fail("CONNECT payload must be an object");
            break;
        case SocketIoType::Disconnect:
            if (!data.is_null()) return fail("DISCONNECT carries no payload");
            break;
        case SocketIoType::ConnectError:
            if (!data.is_object() && !data.is_string()) return fail("CONNECT_ERROR payload must be an object or a text");
            break;
        case SocketIoType::Event:
        case SocketIoType::BinaryEvent:
            if (!data.is_array() || data.empty() || !data.front().is_string()) return fail("EVENT payload must be [name, ...]");
            break;
        case SocketIoType::Ack:
        case SocketIoType::BinaryAck:
            if (!packet.id) return fail("ACK without id");
            if (!data.is_array()) return fail("ACK payload must be an array");
            break;
    }
    result.value = std::move(packet);
    return result;
}

// The leading 4 marks an Engine.IO message. A bare CONNECT for the default namespace becomes "40",
// and a bare DISCONNECT "41".
std::string EncodeSocketIoFrame(const SocketIoPacket& packet) {
    std::string frame = "4";
    frame.push_back(static_cast<char>('0' + static_cast<int>(packet.type)));
    if (packet.type == SocketIoType::BinaryEvent || packet.type == SocketIoType::BinaryAck) {
        frame += std::to_string(packet.attachments);
        frame.push_back('-');
    }
    if (!packet.nsp.empty() && packet.nsp != "/") {
        frame += packet.nsp;
        frame.push_back(',');
    }
    if (packet.id) AppendDecimal(frame, *packet.id);
    if (!packet.data.is_null()) AppendJson(frame, packet.data);
    return frame;
}

// Written straight into the frame: the same text as the packet's ["name", argument] array would
// dump to, without building that array (and copying the argument into it) first.
std::string EncodeEventFrame(std::string_view event, const nlohmann::json& argument, std::optional<std::uint64_t> id) {
    std::string frame;
    // Most frames are a small object: one allocation holds them.
    frame.reserve(event.size() + 128);
    // 4 is the Engine.IO message and 2 the EVENT type: event "move" with {"x":1} and id 7 becomes
    // 427["move",{"x":1}].
    frame.append("42");
    if (id) AppendDecimal(frame, *id);
    frame.push_back('[');
    AppendJsonString(frame, event);
    if (!argument.is_null()) {
        frame.push_back(',');
        AppendJson(frame, argument);
    }
    frame.push_back(']');
    return frame;
}

}  // namespace tolvani::net
