/*
 * Turns JSON payloads into plain records. Each FromJson starts from a default-constructed record
 * and hands every key to the Fill helper for that field's type. The helpers look the key up
 * through Member and write the field only when the value is usable, so a bad value is not reported
 * and the default stands. Nested data follows the same path: RootObject reads a Table, which reads
 * its User list, while KillElements and GameRanks read their own lists.
 */
#include "online/OnlinePlayClasses.h"

#include <cmath>
#include <limits>

namespace tolvani::OnlinePlayClasses {
namespace {

using nlohmann::json;

// The pointer refers into the object, so it is valid only while that JSON value lives unchanged.
// The type check comes first so that arrays, strings and null behave like objects without the key.
const json* Member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Used for both int and long long fields. Unsigned, signed and floating values are stored
// differently by nlohmann, so each gets its own range check before the narrowing cast.
template <typename Integer>
void FillInteger(const json& object, const char* key, Integer& field) {
    const json* value = Member(object, key);
    if (!value) return;
    constexpr auto low = static_cast<double>(std::numeric_limits<Integer>::min());
    // For long long the maximum has no exact double and rounds up to 2 to the power 63, one past
    // the range. That is why the floating branch compares with a strict less-than.
    constexpr auto high = static_cast<double>(std::numeric_limits<Integer>::max());
    // Unsigned first: nlohmann counts unsigned numbers as integers too.
    if (value->is_number_unsigned()) {
        auto number = value->get<std::uint64_t>();
        // The limit is cast to unsigned so that both sides compare as unsigned; a value such as
        // 3000000000 leaves an int field untouched.
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<Integer>::max())) field = static_cast<Integer>(number);
    } else if (value->is_number_integer()) {
        auto number = value->get<std::int64_t>();
        if (number >= std::numeric_limits<Integer>::min() && number <= std::numeric_limits<Integer>::max())
            field = static_cast<Integer>(number);
    } else if (value->is_number_float()) {
        // Cutting comes before the range check: 7.9 becomes 7 and -2.7 becomes -2. The check must
        // precede the cast, because casting an out-of-range double to an integer is undefined.
        double number = std::trunc(value->get<double>());
        if (std::isfinite(number) && number >= low && number < high) field = static_cast<Integer>(number);
    }
}

void FillFloat(const json& object, const char* key, float& field) {
    const json* value = Member(object, key);
    if (!value || !value->is_number()) return;
    double number = value->get<double>();
    // A double can exceed what a float holds, and that conversion is undefined, so such values
    // leave the field as it was.
    if (std::isfinite(number) && std::fabs(number) <= std::numeric_limits<float>::max()) field = static_cast<float>(number);
}

// Only JSON true and false count; 0, 1 or "true" leave the field unchanged.
void FillBool(const json& object, const char* key, bool& field) {
    const json* value = Member(object, key);
    if (value && value->is_boolean()) field = value->get<bool>();
}

// A number is stored as its JSON text, so 42 becomes "42" and an id may arrive in either form.
void FillText(const json& object, const char* key, std::string& field) {
    const json* value = Member(object, key);
    if (!value) return;
    if (value->is_string()) field = value->get<std::string>();
    else if (value->is_number()) field = value->dump();
}

// Appends one record for each array element, even when the element is not an object; that one
// becomes a record of defaults. Positions therefore match the array, which matters where a list is
// indexed by seat, as Table's users are.
template <typename Record>
void FillList(const json& object, const char* key, std::vector<Record>& field) {
    const json* value = Member(object, key);
    if (!value || !value->is_array()) return;
    for (const json& entry : *value) field.push_back(Record::FromJson(entry));
}

void FillIntegers(const json& object, const char* key, std::vector<int>& field) {
    const json* value = Member(object, key);
    if (!value || !value->is_array()) return;
    for (const json& entry : *value) {
        // Starts again from zero for each element, so an unreadable entry adds 0 instead of
        // shifting the later ones: [5, "x", 7.9] gives 5, 0, 7.
        int number = 0;
        // FillInteger finds its value by key, so the bare element is wrapped in a one-key object
        // to reuse the same range and rounding rules.
        FillInteger(json{{"n", entry}}, "n", number);
        field.push_back(number);
    }
}

}  // namespace

User User::FromJson(const json& json) {
    User user;
    FillText(json, "name", user.name);
    FillText(json, "id", user.id);
    FillText(json, "numeric_id", user.numeric_id);
    FillText(json, "profile_pic", user.profile_pic);
    FillInteger(json, "position", user.position);
    FillBool(json, "is_active", user.is_active);
    FillBool(json, "is_done", user.is_done);
    FillBool(json, "is_left", user.is_left);
    FillInteger(json, "six_rolled", user.six_rolled);
    FillInteger(json, "rank", user.rank);
    FillIntegers(json, "tokens", user.tokens);
    FillInteger(json, "life", user.life);
    FillText(json, "agora_token", user.agora_token);
    return user;
}

Table Table::FromJson(const json& json) {
    Table table;
    FillText(json, "room", table.room);
    FillText(json, "created_by", table.created_by);
    FillInteger(json, "room_fee", table.room_fee);
    FillInteger(json, "no_of_players", table.no_of_players);
    FillList(json, "users", table.users);
    FillInteger(json, "current_turn", table.current_turn);
    FillInteger(json, "players_done", table.players_done);
    FillInteger(json, "players_won", table.players_won);
    FillText(json, "room_type", table.room_type);
    return table;
}

RootObject RootObject::FromJson(const json& json) {
    RootObject root;
    FillInteger(json, "status", root.status);
    FillText(json, "message", root.message);
    // The parameter named json hides the type alias of that name here, hence auto. A "table" value
    // that is not an object still goes through Table::FromJson and gives a default Table.
    if (const auto* table = Member(json, "table")) root.table = Table::FromJson(*table);
    FillInteger(json, "position", root.position);
    FillInteger(json, "turn_start_at", root.turn_start_at);
    FillInteger(json, "dice", root.dice);
    FillBool(json, "game_started", root.game_started);
    FillText(json, "current_turn_type", root.current_turn_type);
    FillInteger(json, "timerStart", root.timerStart);
    FillText(json, "agora_token", root.agora_token);
    return root;
}

DeadToken DeadToken::FromJson(const json& json) {
    DeadToken dead;
    FillInteger(json, "user", dead.user);
    FillInteger(json, "token", dead.token);
    return dead;
}

KillElements KillElements::FromJson(const json& json) {
    KillElements kill;
    FillText(json, "room", kill.room);
    FillList(json, "dead_tokens", kill.dead_tokens);
    return kill;
}

GameData GameData::FromJson(const json& json) {
    GameData data;
    FillInteger(json, "player_index", data.player_index);
    FillInteger(json, "rank", data.rank);
    FillFloat(json, "amount", data.amount);
    FillText(json, "name", data.name);
    // An integer here, unlike the text field of the same name in User: a quoted number leaves this
    // one at 0.
    FillInteger(json, "numeric_id", data.numeric_id);
    return data;
}

GameRanks GameRanks::FromJson(const json& json) {
    GameRanks ranks;
    FillText(json, "room", ranks.room);
    FillList(json, "game_data", ranks.game_data);
    return ranks;
}

}  // namespace tolvani::OnlinePlayClasses
