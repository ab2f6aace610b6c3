/*
 * Turns the match server's JSON payloads into plain records, or into a refusal that carries the
 * reason. A reader takes its keys out as optionals or by-value integers, tests them for presence
 * and range, and only then builds the record. Queues and placed token lists go through shared
 * helpers, so the same limits hold wherever those appear. The rejoin answer has the longest check,
 * which compares the raw reply, the parsed snapshot and the seat already held. Nothing is kept
 * between calls.
 */
#include "online/ReceivedEvents.h"

#include "board/BoardRules.h"
#include "online/ReceivedKeys.h"

namespace tolvani {
namespace {

using nlohmann::json;
using rules::ValidDice;
using rules::ValidIndex;
using rules::ValidSeat;
using rules::ValidToken;

// A dice queue from the server: at most three values of 1..6.
std::optional<std::vector<int>> ReadQueue(const json& value) {
    // An empty list passes and gives an empty queue. [6,6,2] passes too, while [6,6,6,1] is
    // refused for its length and [0] for its value.
    auto list = JsonToIntList(value);
    if (!list || list->size() > 3) return std::nullopt;
    for (int v : *list)
        if (!ValidDice(v)) return std::nullopt;
    return list;
}

// A token list whose every index lies on the path.
Reading<std::vector<TokenData>> ReadPlacedTokens(const json& value) {
    // One index off the path refuses the whole list, so a caller never gets part of the tokens.
    auto list = ReadTokenList(value);
    if (!list) return Refusal{"bad token list"};
    for (const TokenData& entry : *list)
        for (int index : entry.tokenTiles)
            if (!ValidIndex(index)) return Refusal{"token index off the path"};
    return std::move(*list);
}

// Tells whether a table of this size has the seat: 0 to 3 for four players, 0 to 2 for three, 0
// and 2 for two. Any other size has no seats. ValidSeat goes first because the remainder test
// alone would also accept -2 or 6.
bool SeatOfTable(int seat, int size) {
    if (!ValidSeat(seat)) return false;
    return size == 4 || (size == 3 && seat < 3) || (size == 2 && seat % 2 == 0);
}

// Why a rejoin snapshot cannot be placed, or empty when it can.
std::string RejoinSnapshotFault(const json& reply, const OnlinePlayClasses::RootObject& snapshot,
                                const std::optional<SeatAtTable>& seated) {
    // Presence is tested on the raw JSON, where a missing key reads as null; a plain integer in
    // the parsed snapshot could not show that the key was absent.
    const json& table = KeyOf(reply, "table");
    if (!table.is_object() || !KeyOf(table, "users").is_array()) return "no table";
    for (const char* key : {"room", "no_of_players"})
        if (KeyOf(table, key).is_null()) return std::string("table without \"") + key + "\"";
    for (const char* key : {"position", "game_started"})
        if (KeyOf(reply, key).is_null()) return std::string("no \"") + key + "\"";
    const int size = snapshot.table.no_of_players;
    // The count of four users must be settled here, because the checks below index users by seat.
    if (size < 2 || size > 4 || snapshot.table.users.size() != 4 || snapshot.table.room.empty()) return "table out of range";
    if (!SeatOfTable(snapshot.position, size)) return "position is not a seat of this table";
    // This applies only when the caller passes a seat already held; room, seat and size must then
    // all be unchanged.
    if (seated) {
        if (snapshot.table.room != seated->room) return "a snapshot of another table";
        if (snapshot.position != seated->seat) return "the local seat moved";
        if (size != seated->size) return "the table changed its size";
    }
    for (int seat = 0; seat < 4; ++seat) {
        const auto& user = snapshot.table.users[seat];
        // Inactive entries are skipped, so a two-player table can still list four users as long as
        // 1 and 3 are inactive.
        if (!user.is_active) continue;
        if (!SeatOfTable(seat, size)) return "a player on a seat the table does not have";
        if (user.tokens.size() != 4) return "a seat without four tokens";
        for (int index : user.tokens)
            if (index < -1 || index > rules::kFinishIndex) return "a token index off the path";
    }
    // A game that has not started needs no turn or queue, so the check ends here and the keys
    // below may be missing.
    if (!snapshot.game_started) return "";
    for (const char* key : {"dices_rolled", "current_turn_type", "turn_start_at"})
        if (KeyOf(reply, key).is_null()) return std::string("no \"") + key + "\"";
    if (KeyOf(table, "current_turn").is_null()) return "table without \"current_turn\"";
    const int turn = snapshot.table.current_turn;
    // The seat is checked before it indexes users on the next line.
    if (!SeatOfTable(turn, size)) return "a turn for a seat the table does not have";
    const auto& mover = snapshot.table.users[turn];
    if (!mover.is_active || mover.is_left) return "a turn for an empty seat";
    if (snapshot.current_turn_type != "roll" && snapshot.current_turn_type != "move") return "unknown current_turn_type";
    if (snapshot.turn_start_at < 0 || snapshot.turn_start_at > 3600) return "turn_start_at out of range";
    // The queue is read from the raw reply, and ReadJoinPrevious relies on this check when it
    // dereferences the same list without testing it.
    const auto queue = JsonToIntList(KeyOf(reply, "dices_rolled"));
    if (!queue || queue->size() > 3) return "dices_rolled is not a queue of at most three values";
    for (std::size_t i = 0; i < queue->size(); ++i) {
        // The roll phase's last entry is the slot of the roll to come, which the server may send as 0.
        const bool rollSlot = snapshot.current_turn_type == "roll" && i + 1 == queue->size();
        // In a roll phase [6,0] passes, since only its last entry may be 0, but [0,6] is refused.
        // In a move phase both are refused.
        if ((*queue)[i] < (rollSlot ? 0 : 1) || (*queue)[i] > 6) return "a dice value out of range";
    }
    return "";
}

}  // namespace

// A missing or unreadable profile does not refuse the join; the record then simply has no picture.
// Position must be a JSON integer, so the string "2" is refused.
Reading<PlayerJoined> ReadPlayerJoin(const json& data) {
    const auto seat = JsonToInt(KeyOf(data, "position"));
    auto name = JsonToString(KeyOf(data, "name"));
    if (!seat || !ValidSeat(*seat) || !name) return Refusal{"bad position or name"};
    return PlayerJoined{*seat, std::move(*name), JsonToString(KeyOf(data, "profile"))};
}

Reading<PlayerLeft> ReadPlayerLeft(const json& data) {
    const auto seat = JsonToInt(KeyOf(data, "position"));
    if (!seat || !ValidSeat(*seat)) return Refusal{"bad position"};
    return PlayerLeft{*seat};
}

Reading<LifeDeducted> ReadLifeDeduct(const json& data) {
    const auto seat = JsonToInt(KeyOf(data, "position"));
    if (!seat || !ValidSeat(*seat)) return Refusal{"bad position"};
    // Only the JSON boolean false counts. A missing key, the number 0 or the string "false" leaves
    // unmoved false.
    return LifeDeducted{*seat, KeyOf(data, "moved") == json(false)};
}

Reading<TurnCompleted> ReadCompleteTurn(const json& data) {
    const auto seat = JsonToInt(KeyOf(data, "player_position"));
    const auto rank = JsonToInt(KeyOf(data, "rank"));
    if (!seat || !rank || !ValidSeat(*seat) || *rank < 1 || *rank > 3) return Refusal{"bad seat or rank"};
    return TurnCompleted{*seat, *rank};
}

// Four user entries are required even when fewer people play; the token count is checked for
// active ones only.
Reading<OnlinePlayClasses::RootObject> ReadStartGame(const json& data) {
    OnlinePlayClasses::RootObject snapshot = OnlinePlayClasses::RootObject::FromJson(data);
    if (!ValidSeat(snapshot.position) || snapshot.table.users.size() != 4) return Refusal{"bad snapshot"};
    for (const auto& user : snapshot.table.users)
        if (user.is_active && user.tokens.size() != 4) return Refusal{"a seat without four tokens"};
    return snapshot;
}

Reading<RollCalled> ReadMakeDiceRoll(const json& data) {
    const int seat = ReadIntByValue(KeyOf(data, "position"));
    const int dice = ReadIntByValue(KeyOf(data, "dice"));
    auto queue = ReadQueue(KeyOf(data, "dices_rolled"));
    if (!ValidSeat(seat)) return Refusal{"bad position"};
    if (!queue) return Refusal{"bad dices_rolled"};
    auto tokens = ReadPlacedTokens(KeyOf(data, "tokens"));
    // The token list's own reason is passed on in a new Refusal, because the two Reading types
    // differ.
    if (!tokens) return Refusal{tokens.Why()};
    return RollCalled{seat, dice, std::move(*queue), std::move(*tokens)};
}

// Keys are read by value here, so 5 and "5" both give 5. A missing dice_value reads as 0, which is
// no dice value and is refused.
Reading<DiceRolled> ReadDiceRolled(const json& data) {
    const int seat = ReadIntByValue(KeyOf(data, "position"));
    const int value = ReadIntByValue(KeyOf(data, "dice_value"));
    if (!ValidSeat(seat) || !ValidDice(value)) return Refusal{"bad position or dice_value"};
    return DiceRolled{seat, value};
}

// Unlike the relayed roll, the dice here is an integer key, so the string "5" is refused.
Reading<OwnRoll> ReadDiceRollAck(const json& reply) {
    const auto dice = JsonToInt(KeyOf(reply, "dice"));
    auto queue = ReadQueue(KeyOf(reply, "dices_rolled"));
    if (!dice || !ValidDice(*dice) || !queue) return Refusal{"acknowledgement without a dice or queue"};
    return OwnRoll{*dice, std::move(*queue)};
}

Reading<MoveCalled> ReadMakeMove(const json& data) {
    const int seat = ReadIntByValue(KeyOf(data, "position"));
    auto queue = ReadQueue(KeyOf(data, "dices_rolled"));
    if (!ValidSeat(seat) || !queue) return Refusal{"bad position or dices_rolled"};
    return MoveCalled{seat, std::move(*queue)};
}

// A value that is missing or not a number reads as 0 and fails the dice test, so no move of zero
// steps gets through.
Reading<MoveMade> ReadMoveMade(const json& data) {
    const int seat = ReadIntByValue(KeyOf(data, "player_index"));
    const int token = ReadIntByValue(KeyOf(data, "token_index"));
    const int value = ReadIntByValue(KeyOf(data, "dice_value"));
    if (!ValidSeat(seat) || !ValidToken(token) || !ValidDice(value)) return Refusal{"seat, token or value out of range"};
    return MoveMade{seat, token, value};
}

// A bad entry does not refuse the event. With three entries, one of them naming an impossible
// seat, the record holds two dead tokens and unread is 1. An empty list gives an empty record.
Reading<TokensKilled> ReadTokenKilled(const json& data) {
    const json& dead = KeyOf(data, "dead_tokens");
    if (!dead.is_array()) return Refusal{"dead_tokens is not a list"};
    TokensKilled killed;
    for (const auto& entry : dead) {
        const auto seat = JsonToInt(KeyOf(entry, "user"));
        const auto token = JsonToInt(KeyOf(entry, "token"));
        if (!seat || !token || !ValidSeat(*seat) || !ValidToken(*token)) ++killed.unread;
        else killed.dead.push_back({*seat, *token});
    }
    return killed;
}

Reading<OnlinePlayClasses::GameRanks> ReadEndGame(const json& data) {
    // Only the list itself is checked here; its entries are left to FromJson.
    if (!KeyOf(data, "game_data").is_array()) return Refusal{"game_data is not a list"};
    return OnlinePlayClasses::GameRanks::FromJson(data);
}

Reading<std::vector<TokenData>> ReadTokenListEvent(const json& data) { return ReadPlacedTokens(KeyOf(data, "tokens")); }

Reading<JoinAnswer> ReadJoinReply(const json& reply) {
    const auto status = JsonToInt(KeyOf(reply, "status"));
    if (!status) return Refusal{"reply without a status"};
    JoinAnswer answer;
    if (*status == 0) {
        answer.outcome = JoinAnswer::Outcome::Refused;
        // A refusal without a readable message is still a refusal, with empty text.
        answer.message = JsonToString(KeyOf(reply, "message")).value_or("");
        return answer;
    }
    // A status other than 0 or 1 is a successful reading with outcome Other, and its snapshot
    // stays at the defaults.
    if (*status != 1) return answer;
    answer.outcome = JoinAnswer::Outcome::Seated;
    answer.snapshot = OnlinePlayClasses::RootObject::FromJson(reply);
    const int size = answer.snapshot.table.no_of_players;
    const int seat = answer.snapshot.position;
    if (!ValidSeat(seat) || size < 2 || size > 4 || answer.snapshot.table.users.size() != 4 || answer.snapshot.table.room.empty())
        return Refusal{"table snapshot out of range"};
    // Together with the range test above, these two lines apply the same seat rule as SeatOfTable,
    // but with a separate reason for each table size.
    if (size == 2 && seat % 2 != 0) return Refusal{"a two-player seat must be 0 or 2"};
    if (size == 3 && seat == 3) return Refusal{"a three-player table has no seat 3"};
    return answer;
}

// Status is handled as in ReadJoinReply, but a seated answer must also pass RejoinSnapshotFault
// before the caller sees any of it.
Reading<RejoinAnswer> ReadJoinPrevious(const json& reply, const std::optional<SeatAtTable>& seated) {
    const auto status = JsonToInt(KeyOf(reply, "status"));
    if (!status) return Refusal{"reply without a status"};
    RejoinAnswer answer;
    if (*status == 0) {
        answer.outcome = RejoinAnswer::Outcome::Refused;
        answer.message = JsonToString(KeyOf(reply, "message")).value_or("");
        return answer;
    }
    if (*status != 1) return answer;
    answer.outcome = RejoinAnswer::Outcome::Seated;
    answer.snapshot = OnlinePlayClasses::RootObject::FromJson(reply);
    // The turn type is read again by value, replacing what FromJson stored, and this must come
    // before the fault check, which compares it with "roll" and "move".
    answer.snapshot.current_turn_type = ReadTextByValue(KeyOf(reply, "current_turn_type"));
    if (std::string fault = RejoinSnapshotFault(reply, answer.snapshot, seated); !fault.empty()) return Refusal{std::move(fault)};
    // The dereference depends on the fault check above, which lets a started game through only if
    // its queue reads. For a game not yet started the queue stays empty.
    if (answer.snapshot.game_started) answer.queue = *JsonToIntList(KeyOf(reply, "dices_rolled"));
    return answer;
}

}  // namespace tolvani
