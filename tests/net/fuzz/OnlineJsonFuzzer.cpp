// Arbitrary JSON into every record reader, reading rule and room check that handlers use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/JsonText.h"
#include "net/SocketIoCodec.h"
#include "online/OnlinePlayClasses.h"
#include "online/ReceivedKeys.h"
#include "online/RoomFilter.h"
#include "online/SentPayload.h"

using namespace tolvani;
using nlohmann::json;

namespace {

// The quick paths must read and write exactly as nlohmann does.
bool SameValue(const json& a, const json& b) {
    // Equal containers have equal sizes, so past this line jt and b[i] stay in range. The types
    // are compared as well because nlohmann's == takes 1u and 1 for the same.
    if (a.type() != b.type() || a != b) return false;
    if (a.is_object()) {
        for (auto it = a.begin(), jt = b.begin(); it != a.end(); ++it, ++jt) {
            if (it.key() != jt.key() || !SameValue(*it, *jt)) return false;
        }
    } else if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!SameValue(a[i], b[i])) return false;
        }
    }
    return true;
}

// abort() turns a wrong result into a crash, which the fuzzer reports with its input. A text that
// ParsePlainJson declines is no error and is not compared.
void CheckQuickPaths(std::string_view input, const json& parsed) {
    if (auto plain = net::ParsePlainJson(input)) {
        json full = json::parse(input.begin(), input.end(), nullptr, /*allow_exceptions=*/false);
        if (full.is_discarded() || !SameValue(*plain, full)) std::abort();
    }
    // A discarded value stands for refused text, so there is nothing to write back.
    if (parsed.is_discarded()) return;
    std::string text;
    net::AppendJson(text, parsed);
    if (text != parsed.dump(-1, ' ', false, json::error_handler_t::replace)) std::abort();
}

// The results are dropped: the point is that the readers get through a value of an unexpected kind
// without crashing or throwing.
void ReadEveryWay(const json& value) {
    JsonToString(value);
    JsonToInt(value);
    JsonToIntList(value);
    ReadIntByValue(value);
    ReadTextByValue(value);
    ReadTokenList(value);
    RoomFilter::IsCurrentRoom(value, "908172");
    RoomFilter::IsCurrentRoomNumerically(value, "908172");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    // A view of the fuzzer's buffer, not a copy: it has no terminating zero and holds only during
    // this call.
    std::string_view input(reinterpret_cast<const char*>(bytes), size);
    json payload = net::ParseJsonBounded(input);
    // Runs before the return below, so a text that the quick reader accepts and the full parser
    // refuses is still caught.
    CheckQuickPaths(input, payload);
    if (payload.is_discarded()) return 0;

    OnlinePlayClasses::RootObject root = OnlinePlayClasses::RootObject::FromJson(payload);
    OnlinePlayClasses::KillElements::FromJson(payload);
    OnlinePlayClasses::GameRanks::FromJson(payload);
    OnlinePlayClasses::User::FromJson(payload);
    OnlinePlayClasses::GameData::FromJson(payload);
    OnlinePlayClasses::DeadToken::FromJson(payload);
    ReadEveryWay(payload);
    // Goes two levels down, to the values and their values. nlohmann iterates a number or string
    // as one element, itself, so without this test it would be read again.
    if (payload.is_object() || payload.is_array()) {
        for (const json& value : payload) {
            ReadEveryWay(value);
            if (value.is_object() || value.is_array()) {
                for (const json& inner : value) ReadEveryWay(inner);
            }
        }
    }
    // Compares the room looked up in the raw JSON with the one the record reader stored.
    RoomFilter::IsCurrentRoomNumerically(KeyOf(KeyOf(payload, "table"), "room"), root.table.room);
    std::vector<int> dice;
    // Joins the users' tokens into one list, so numbers taken from the input also pass through the
    // writer of outgoing payloads.
    for (const auto& user : root.table.users) dice.insert(dice.end(), user.tokens.begin(), user.tokens.end());
    SentPayload().AddDiceQueue("pending_dices", dice).Add("room", root.table.room).AddBool("skip_turn", root.game_started);
    return 0;
}
