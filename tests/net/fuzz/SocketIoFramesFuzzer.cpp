// Arbitrary WebSocket frames from the server: the packet decoders on their own, then a whole
// connected client that receives the frames (split at newlines) and must stay sound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Clock.h"
#include "engine/Log.h"
#include "net/FakeSocketIoClient.h"
#include "net/SocketIoCodec.h"
#include "net/SocketUrl.h"

using namespace tolvani;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every line still goes through the masking, but nowhere else.
    engine::Log::SetEnabled(true);
    engine::Log::SetSinkForTesting([](engine::LogLevel, std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(bytes), size);

    if (auto engine = net::DecodeEngineIo(input)) {
        net::DecodeHandshake(engine.value->data);
        if (auto packet = net::DecodeSocketIo(engine.value->data)) net::EncodeSocketIoFrame(*packet.value);
    }
    net::SocketUrl::Parse(input);

    engine::VirtualClock clock;
    net::FakeSocketIoClient client(clock);
    int events = 0;
    auto any = [&](const nlohmann::json& data) { events += data.is_null() ? 0 : 1; };
    net::Subscription a = client.On("x", any);
    net::Subscription b = client.On("disconnect", any);
    client.Connect();
    client.Poll();
    client.Emit("x", {{"token", "t"}}, [&](const nlohmann::json& data) { any(data); });
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        client.DeliverFrame(std::string(input.substr(start, end - start)));
        client.Poll();
        clock.Advance(7);
        start = end + 1;
    }
    client.CheckAlive();
    client.Close();
    return 0;
}
