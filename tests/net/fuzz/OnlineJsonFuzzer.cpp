// Arbitrary JSON into every record reader, reading rule and room check that handlers use.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/SocketIoCodec.h"
#include "online/OnlinePlayClasses.h"
#include "online/ReceivedKeys.h"
#include "online/RoomFilter.h"
#include "online/SentPayload.h"

using namespace tolvani;
using nlohmann::json;

namespace {

// Runs one value through the readers and room checks and drops the results. A run fails by
// crashing or by a sanitizer report, so the value may have whatever type the input gave it.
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
    std::string_view input(reinterpret_cast<const char*>(bytes), size);
    json payload = net::ParseJsonBounded(input);
    // Input that did not parse ends here, since the record readers below need a real value.
    if (payload.is_discarded()) return 0;

    // The records are all read from the same payload, whatever its shape. The root is kept because
    // its table feeds the calls at the end.
    OnlinePlayClasses::RootObject root = OnlinePlayClasses::RootObject::FromJson(payload);
    OnlinePlayClasses::KillElements::FromJson(payload);
    OnlinePlayClasses::GameRanks::FromJson(payload);
    OnlinePlayClasses::User::FromJson(payload);
    OnlinePlayClasses::GameData::FromJson(payload);
    OnlinePlayClasses::DeadToken::FromJson(payload);
    ReadEveryWay(payload);
    // Goes two levels below the payload: for {"table":{"room":"1"}} the readers get the whole
    // object, then the table, then "1". The type check matters because iterating a scalar json
    // visits the scalar itself, which would read it twice.
    if (payload.is_object() || payload.is_array()) {
        for (const json& value : payload) {
            ReadEveryWay(value);
            if (value.is_object() || value.is_array()) {
                for (const json& inner : value) ReadEveryWay(inner);
            }
        }
    }
    RoomFilter::IsCurrentRoomNumerically(KeyOf(KeyOf(payload, "table"), "room"), root.table.room);
    std::vector<int> dice;
    // Joins the users' tokens into one list, in user order; a user without tokens adds nothing.
    for (const auto& user : root.table.users) dice.insert(dice.end(), user.tokens.begin(), user.tokens.end());
    SentPayload().AddDiceQueue("pending_dices", dice).Add("room", root.table.room).AddBool("skip_turn", root.game_started);
    return 0;
}
