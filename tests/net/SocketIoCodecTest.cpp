/*
 * Checks the two layers of text framing in both directions. An incoming frame first loses its
 * Engine.IO type digit, and what remains is decoded as a Socket.IO packet; encoding produces both
 * layers at once. Bad input comes back as an empty result rather than an exception.
 */
#include "net/SocketIoCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvani::net {
namespace {

// The first character picks the type and the rest is passed on untouched, so 42["x"] becomes a
// message whose data still starts with the 2 meant for the next layer.
TEST(SocketIoCodec, DecodesEveryEngineIoPacketType) {
    struct Case {
        std::string frame;
        EngineIoType type;
        std::string data;
    } cases[] = {
        {"0{\"sid\":\"a\"}", EngineIoType::Open, "{\"sid\":\"a\"}"},
        {"1", EngineIoType::Close, ""},
        {"2", EngineIoType::Ping, ""},
        {"3probe", EngineIoType::Pong, "probe"},
        {"42[\"x\"]", EngineIoType::Message, "2[\"x\"]"},
        {"5", EngineIoType::Upgrade, ""},
        {"6", EngineIoType::Noop, ""},
    };
    for (const Case& c : cases) {
        auto packet = DecodeEngineIo(c.frame);
        ASSERT_TRUE(packet) << c.frame;
        EXPECT_EQ(packet.value->type, c.type) << c.frame;
        EXPECT_EQ(packet.value->data, c.data) << c.frame;
    }
}

TEST(SocketIoCodec, RefusesFramesThatAreNotEngineIoPackets) {
    // 7 is one past the last type, \xff is a negative number where char is signed, and the space
    // shows that the digit must come first.
    for (std::string frame : {"", "7", "x", "\xff", " 2"}) {
        EXPECT_FALSE(DecodeEngineIo(frame)) << frame;
    }
}

TEST(SocketIoCodec, ReadsTheOpenPacketsPingSettings) {
    auto handshake = DecodeHandshake(R"({"sid":"s1","upgrades":[],"pingInterval":300,"pingTimeout":200,"maxPayload":1000000})");
    ASSERT_TRUE(handshake) << handshake.error;
    EXPECT_EQ(handshake.value->sid, "s1");
    EXPECT_EQ(handshake.value->pingInterval, 300);
    EXPECT_EQ(handshake.value->pingTimeout, 200);
    EXPECT_EQ(handshake.value->maxPayload, 1000000);
}

TEST(SocketIoCodec, RefusesOpenPacketsWithoutUsablePingSettings) {
    // Both ping values must be whole numbers above zero that fit an int, and sid must be present.
    // Quoted numbers and fractions are refused, not converted.
    for (std::string data : {R"({"pingInterval":1,"pingTimeout":1})", R"({"sid":"s","pingTimeout":1})",
                             R"({"sid":"s","pingInterval":"25000","pingTimeout":1})", R"({"sid":"s","pingInterval":0,"pingTimeout":1})",
                             R"({"sid":"s","pingInterval":-5,"pingTimeout":1})", R"({"sid":"s","pingInterval":1.5,"pingTimeout":1})",
                             R"({"sid":"s","pingInterval":99999999999,"pingTimeout":1})", "[]", "nope", ""}) {
        EXPECT_FALSE(DecodeHandshake(data)) << data;
    }
}

// After the type digit come an attachment count with a dash, a namespace with a comma, an id and
// the JSON, each optional here. 2/admin,3["x",1] gives namespace /admin, id 3 and the array. An id
// of 0, as in 30[], must stay distinct from no id.
TEST(SocketIoCodec, DecodesSocketIoPackets) {
    struct Case {
        std::string text;
        SocketIoType type;
        std::string nsp;
        std::optional<std::uint64_t> id;
        // The JSON library turns a braced list into an object only if each element is a pair that
        // starts with a string, so {"x", 1} is an array and {{"sid", "abc"}} an object.
        nlohmann::json data;
    } cases[] = {
        {"0", SocketIoType::Connect, "/", std::nullopt, nullptr},
        {"0{\"sid\":\"abc\"}", SocketIoType::Connect, "/", std::nullopt, {{"sid", "abc"}}},
        {"1", SocketIoType::Disconnect, "/", std::nullopt, nullptr},
        {"2[\"startGame\",{\"room\":\"12\"}]", SocketIoType::Event, "/", std::nullopt, {"startGame", {{"room", "12"}}}},
        {"215[\"join\"]", SocketIoType::Event, "/", 15, {"join"}},
        {"2/admin,3[\"x\",1]", SocketIoType::Event, "/admin", 3, {"x", 1}},
        {"37[{\"status\":1}]", SocketIoType::Ack, "/", 7, nlohmann::json::array({{{"status", 1}}})},
        {"30[]", SocketIoType::Ack, "/", 0, nlohmann::json::array()},
        {"4{\"message\":\"no\"}", SocketIoType::ConnectError, "/", std::nullopt, {{"message", "no"}}},
        {"4\"no\"", SocketIoType::ConnectError, "/", std::nullopt, "no"},
        {"51-[\"file\",{\"_placeholder\":true,\"num\":0}]", SocketIoType::BinaryEvent, "/", std::nullopt,
         {"file", {{"_placeholder", true}, {"num", 0}}}},
    };
    for (const Case& c : cases) {
        auto packet = DecodeSocketIo(c.text);
        ASSERT_TRUE(packet) << c.text << ": " << packet.error;
        EXPECT_EQ(packet.value->type, c.type) << c.text;
        EXPECT_EQ(packet.value->nsp, c.nsp) << c.text;
        EXPECT_EQ(packet.value->id, c.id) << c.text;
        EXPECT_EQ(packet.value->data, c.data) << c.text;
    }
}

TEST(SocketIoCodec, RefusesMalformedSocketIoPackets) {
    // This is well-formed JSON, so only a limit on nesting depth can refuse it.
    std::string tooDeep = "2[\"x\"," + std::string(200, '[') + std::string(200, ']') + "]";
    // An event needs an array that starts with a text name, and an acknowledgement needs both an
    // id and an array. The long id has 21 digits and overflows 64 bits; \xc3\x28 is broken UTF-8.
    for (std::string text : {"", "9", "2", "2{}", "2[]", "2[1]", "2[\"x\"", "3[]", "31{}", "1\"bye\"", "0[]", "4[1]",
                             "2123456789012345678901[\"x\"]", "5[\"x\"]", "5x-[\"x\"]", "2/admin", "2[\"\xc3\x28\"]"}) {
        EXPECT_FALSE(DecodeSocketIo(text)) << text;
    }
    EXPECT_FALSE(DecodeSocketIo(tooDeep));
}

TEST(SocketIoCodec, EncodesEventsAsTheServerParsesThem) {
    EXPECT_EQ(EncodeEventFrame("join", {{"token", "k"}}, std::nullopt), R"(42["join",{"token":"k"}])");
    EXPECT_EQ(EncodeEventFrame("dice_rolled", {{"room", "5"}}, 12), R"(4212["dice_rolled",{"room":"5"}])");
    EXPECT_EQ(EncodeEventFrame("go_in_background", nlohmann::json::object(), std::nullopt), R"(42["go_in_background",{}])");
    // A null argument is left out of the array, while the empty object above is still sent as {}.
    EXPECT_EQ(EncodeEventFrame("bare", nullptr, std::nullopt), R"(42["bare"])");
    EXPECT_EQ(EncodeSocketIoFrame(SocketIoPacket::Bare(SocketIoType::Connect)), "40");
    EXPECT_EQ(EncodeSocketIoFrame(SocketIoPacket::Bare(SocketIoType::Disconnect)), "41");
}

TEST(SocketIoCodec, EncodedEventsDecodeToTheSameEvent) {
    nlohmann::json argument = {{"message", "h\u00e9llo \"quoted\"\n"}, {"n", 3}};
    std::string frame = EncodeEventFrame("send_message", argument, 99);
    auto engine = DecodeEngineIo(frame);
    ASSERT_TRUE(engine);
    auto packet = DecodeSocketIo(engine.value->data);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet.value->id, 99u);
    EXPECT_EQ(packet.value->data, nlohmann::json({"send_message", argument}));
}

TEST(SocketIoCodec, InvalidUtf8InSentTextIsReplacedNotThrown) {
    std::string frame;
    // The JSON library throws by default when it writes invalid UTF-8, so the encoder must ask for
    // replacement or one bad chat text would throw out of the send.
    EXPECT_NO_THROW(frame = EncodeEventFrame("send_message", {{"message", std::string("a\xff")}}, std::nullopt));
    EXPECT_TRUE(DecodeSocketIo(frame.substr(1)));
}

}  // namespace
}  // namespace tolvani::net
