#pragma once
// What the online board reads from each event and acknowledgement of the match server, as plain
// records. Each reader checks a payload's form on its own (keys present and of the right form,
// seats, tokens, dice values and path indices in range) and gives the record or a refusal that
// says why; it knows nothing of the board, so what depends on the board's state (the phase, the
// room, which seats the table has) is still the handler's to check.
//
// Keys are read as the server's contract reads them (online/ReceivedKeys.h): some as JSON text,
// some by value.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "online/OnlinePlayClasses.h"
#include "online/TokenData.h"

namespace tolvani {

// Why a payload was refused, for the log.
struct Refusal {
    std::string why;
};

// A record read from a payload, or the refusal.
template <typename T>
class Reading {
public:
    Reading(T value) : value_(std::move(value)) {}
    Reading(Refusal refusal) : value_(std::move(refusal)) {}

    explicit operator bool() const { return std::holds_alternative<T>(value_); }
    const T& operator*() const { return std::get<T>(value_); }
    T& operator*() { return std::get<T>(value_); }
    const T* operator->() const { return &std::get<T>(value_); }
    const std::string& Why() const { return std::get<Refusal>(value_).why; }

private:
    std::variant<T, Refusal> value_;
};

// "playerJoin": a seat, the player's name and, when it reads, his picture's address.
struct PlayerJoined {
    int seat = 0;
    std::string name;
    std::optional<std::string> profile;
};
Reading<PlayerJoined> ReadPlayerJoin(const nlohmann::json& data);

// "playerLeft", "life_deduct" and "complete_turn" name a seat.
struct PlayerLeft {
    int seat = 0;
};
Reading<PlayerLeft> ReadPlayerLeft(const nlohmann::json& data);

struct LifeDeducted {
    int seat = 0;
    // The player made no move in the turn he lost the life in ("moved" false).
    bool unmoved = false;
};
Reading<LifeDeducted> ReadLifeDeduct(const nlohmann::json& data);

struct TurnCompleted {
    int seat = 0;
    int rank = 0;  // 1..3
};
Reading<TurnCompleted> ReadCompleteTurn(const nlohmann::json& data);

// "startGame": the whole table as it starts; every active seat has four tokens.
Reading<OnlinePlayClasses::RootObject> ReadStartGame(const nlohmann::json& data);

// "make_diceroll": whose roll it is, the value the server has already drawn, the queue and where
// every token stands.
struct RollCalled {
    int seat = 0;
    int dice = 0;
    std::vector<int> queue;
    std::vector<TokenData> tokens;
};
Reading<RollCalled> ReadMakeDiceRoll(const nlohmann::json& data);

// "dice_rolled" relayed: another seat's roll.
struct DiceRolled {
    int seat = 0;
    int value = 0;
};
Reading<DiceRolled> ReadDiceRolled(const nlohmann::json& data);

// The acknowledgement of the local player's "dice_rolled": his roll and the queue after it.
struct OwnRoll {
    int dice = 0;
    std::vector<int> queue;
};
Reading<OwnRoll> ReadDiceRollAck(const nlohmann::json& reply);

// "make_move": whose move it is and the queued values.
struct MoveCalled {
    int seat = 0;
    std::vector<int> queue;
};
Reading<MoveCalled> ReadMakeMove(const nlohmann::json& data);

// "move_made" relayed.
struct MoveMade {
    int seat = 0;
    int token = 0;
    int value = 0;
};
Reading<MoveMade> ReadMoveMade(const nlohmann::json& data);

// "token_killed": the caught tokens that read; entries that do not read are counted, not read.
struct TokensKilled {
    struct Dead {
        int seat = 0;
        int token = 0;
    };
    std::vector<Dead> dead;
    int unread = 0;
};
Reading<TokensKilled> ReadTokenKilled(const nlohmann::json& data);

// "end_game": the ranking.
Reading<OnlinePlayClasses::GameRanks> ReadEndGame(const nlohmann::json& data);

// "tokenList": where every listed user's tokens stand, each on its path.
Reading<std::vector<TokenData>> ReadTokenListEvent(const nlohmann::json& data);

// The answer to "joinTable" or "joinPublicTabel".
struct JoinAnswer {
    enum class Outcome { Refused, Seated, Other };
    Outcome outcome = Outcome::Other;
    std::string message;                    // why it was refused
    OnlinePlayClasses::RootObject snapshot;  // the table, when seated
};
Reading<JoinAnswer> ReadJoinReply(const nlohmann::json& reply);

// Where the board already sits, which a rejoin may not change.
struct SeatAtTable {
    std::string room;
    int seat = 0;
    int size = 0;
};

// The answer to "join_previous": the server's word on the whole board, so it is checked as a
// whole. A started game has its turn (a seat with a player, "roll" or "move", the seconds left)
// and its queue; in a roll phase the queue's last entry is the slot of the roll to come, which
// may be 0.
struct RejoinAnswer {
    enum class Outcome { Refused, Seated, Other };
    Outcome outcome = Outcome::Other;
    std::string message;
    OnlinePlayClasses::RootObject snapshot;
    std::vector<int> queue;
};
Reading<RejoinAnswer> ReadJoinPrevious(const nlohmann::json& reply, const std::optional<SeatAtTable>& seated);

}  // namespace tolvani
