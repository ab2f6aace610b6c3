// Server events and acknowledgements into the online board's handlers on the scripted socket,
// through every phase of a match: joining, waiting, playing, over. The input is text in the match
// log's form, one JSON object a line (the seeds are recorded matches):
//
//   {"event": NAME, "payload": ANY}   delivered as the match server's event NAME
//   {"ack": NAME, "payload": ANY}     answers the last NAME the board sent (either join answers
//                                     the join that was sent)
//   {"advance": SECONDS}              moves the virtual clock on (at most a minute a line)
//
// Any other line is delivered whole, as a JSON value or as text, to the handler its first byte
// picks, so arbitrary bytes reach every handler too. After each line a player takes whatever the
// board offers (a roll, a token, a value), so that the board sends what later lines answer.
// Whatever arrives, no token may stand off its path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/BoardRules.h"
#include "board/TitleChoices.h"
#include "engine/Log.h"
#include "engine/NetworkAddress.h"
#include "engine/headless/HeadlessApp.h"
#include "net/FakeSocketIoClient.h"
#include "net/MatchConnection.h"
#include "net/SocketIoCodec.h"
#include "online/AutoPlayer.h"
#include "online/OnLineGameManager.h"
#include "services/GameDefaults.h"
#include "services/IPManager.h"
#include "services/SecurePrefs.h"

using namespace tolvani;
using nlohmann::json;

namespace {

constexpr const char* kEvents[] = {
    "playerJoin", "playerLeft", "startGame", "startGameAbort", "make_diceroll", "dice_rolled", "make_move",
    "move_made", "token_killed", "complete_turn", "end_game", "life_deduct", "tokenList", "disconnect",
};
constexpr std::size_t kEventCount = sizeof kEvents / sizeof kEvents[0];
constexpr std::size_t kMaxLines = 400;

const json& Key(const json& line, const char* key) {
    static const json none;
    auto it = line.find(key);
    return it == line.end() ? none : *it;
}

// Answers the last `name` the board sent; the two joins stand for each other.
void Answer(net::FakeSocketIoClient& server, const std::string& name, const json& payload) {
    if (server.AnswerLast(name, payload)) return;
    if (name == "joinTable") server.AnswerLast("joinPublicTabel", payload);
    if (name == "joinPublicTabel") server.AnswerLast("joinTable", payload);
}

void CheckTokensOnTheirPaths(const OnLineGameManager& board) {
    for (int seat = 0; seat < 4; ++seat)
        for (int token = 0; token < 4; ++token) {
            const int index = board.Model().Index(seat, token);
            if (index < -1 || index > rules::kFinishIndex) std::abort();
        }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every line still goes through the masking, but nowhere else.
    engine::Log::SetEnabled(true);
    engine::Log::SetSinkForTesting([](engine::LogLevel, std::string_view) {});
    // A fixed device address: the connection upkeep's watch would read the system's interfaces
    // every frame, which costs more than the handlers under test.
    static engine::NetworkAddress fixedAddress([] {
        return std::vector<engine::InterfaceAddress>{{.interfaceName = "eth0", .address = "10.0.0.2"}};
    });
    IPManager::SetSource(&fixedAddress);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    engine::HeadlessApp app;
    SecurePrefs::Attach(&app.Store(), [] { return std::string("fuzz-device"); });
    GameDefaults::AUTH_KEY("fuzz-key");
    auto fake = std::make_unique<net::FakeSocketIoClient>(app.Time());
    net::FakeSocketIoClient* server = fake.get();
    net::MatchConnection connection(std::move(fake));
    connection.EnsureConnected();
    connection.Poll();
    app.Application().AddPoller([&connection] { connection.Poll(); });
    TitleScreenChoices::AlreadyJoined = false;
    // Both joins: the input's length picks one, so that mutations reach both.
    TitleScreenChoices::ISRandomJoin = size % 2 == 1;
    TitleScreenChoices::RandomJoinPlayer = 2;
    TitleScreenChoices::RandomJoinAmount = 10;
    TitleScreenChoices::RoomCode = "1";
    TitleScreenChoices::LocalColor = 0;
    app.Application().RegisterScene(1, [](engine::Scene& scene) { scene.Root().Add<engine::Element>("Title"); });
    app.Application().RegisterScene(3, BuildOnlineBoardScene);
    app.Application().Start(3);
    app.RunFrame();
    OnLineGameManager* board = OnLineGameManager::Instance;
    if (!board) std::abort();
    board->Random().seed(1);
    app.Advance(3.5);  // the join is sent

    std::size_t start = 0, lines = 0;
    while (start < input.size() && lines++ < kMaxLines && OnLineGameManager::Instance == board) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view text = input.substr(start, end - start);
        start = end + 1;
        if (text.empty()) continue;
        const json line = net::ParseJsonBounded(text);
        if (line.is_object() && Key(line, "event").is_string()) {
            server->Deliver(Key(line, "event").get<std::string>(), Key(line, "payload"));
        } else if (line.is_object() && Key(line, "ack").is_string()) {
            Answer(*server, Key(line, "ack").get<std::string>(), Key(line, "payload"));
        } else if (line.is_object() && Key(line, "advance").is_number()) {
            const double seconds = Key(line, "advance").get<double>();
            if (seconds > 0 && seconds <= 60) app.Advance(seconds);
        } else if (!line.is_object() || !line.contains("format")) {
            const char* event = kEvents[static_cast<unsigned char>(text[0]) % kEventCount];
            server->Deliver(event, line.is_discarded() ? json(std::string(text)) : line);
        }
        app.Advance(engine::HeadlessApp::kFrameStep);
        if (OnLineGameManager::Instance != board) break;  // back to the title screen
        CheckTokensOnTheirPaths(*board);
        AutoPlayer::PlayOnce(*board);
    }
    if (OnLineGameManager::Instance == board) {
        app.Advance(2);  // what the last lines started: the results, the skip check, the walks
        if (OnLineGameManager::Instance == board) CheckTokensOnTheirPaths(*board);
    }
    SecurePrefs::Attach(nullptr, {});
    return 0;
}
