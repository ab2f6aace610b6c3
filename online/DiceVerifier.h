#pragma once
// Checks the match server's dice after the match. At the start the server sends the SHA-256 digest
// of a secret seed ("dice_commitment" of the table snapshot); every roll carries its number in the
// game ("roll_number"); at the end it reveals the seed ("dice_seed" and "roll_count" of
// "end_game"). Roll n must then be
//
//   the first byte b < 252 of HMAC-SHA-256(seed, "<room>:<n>:<block>"), block 0, 1, ..., as b % 6 + 1
//
// so a server that changed any roll after committing is caught, and a client can tell which roll.
//
// Feed it every payload of the match as it arrived, in order; events it does not know are ignored,
// as are events for another table. Pure logic: no clock, no network, no element tree.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvani {

enum class DiceVerdictKind {
    Verified,       // the seed matches the commitment and every roll follows from it
    Mismatch,       // the server broke its word: a roll, the seed or the commitment is wrong
    NotVerifiable,  // nothing is wrong that can be shown, but the dice cannot be vouched for
};

// A roll whose value is not the one the seed gives.
struct WrongRoll {
    int rollNumber = 0;
    int seat = 0;
    int shown = 0;
    int expected = 0;
};

struct DiceVerdict {
    DiceVerdictKind kind = DiceVerdictKind::NotVerifiable;
    std::string reason;               // one sentence for a person
    std::vector<WrongRoll> wrongRolls;  // in roll order, for a Mismatch of rolls
    int checkedRolls = 0;             // rolls compared with the seed
};

class DiceVerifier {
public:
    // A received event: "startGame", "dice_rolled" and "end_game" are read.
    void OnEvent(std::string_view event, const nlohmann::json& payload);
    // The acknowledgement of a sent event: "dice_rolled" (the client's own roll) and the table
    // snapshots of "join_previous", "joinTable" and "joinPublicTabel" (a rejoin's commitment, and
    // in "dice_rolls" the rolls made so far).
    void OnAcknowledgement(std::string_view sentEvent, const nlohmann::json& reply);

    DiceVerdict Verdict() const;

    const std::string& Room() const { return room_; }

    // The value the rule above gives; 0 for a seed that is not 32 bytes.
    static int RollFromSeed(std::span<const std::uint8_t> seed, std::string_view room, int rollNumber);

private:
    struct SeenRoll {
        std::optional<int> rollNumber;
        int seat = 0;
        int value = 0;
        bool scripted = false;
        // Seen before any commitment: the server could still have picked a seed to fit it.
        bool beforeCommitment = false;
    };

    void OnSnapshot(const nlohmann::json& snapshot);
    void OnRoll(const nlohmann::json& payload, std::string_view valueKey, bool beforeCommitment);
    void OnEnd(const nlohmann::json& payload);
    bool IsOurRoom(const nlohmann::json& payload, bool missingRoomIsOurs) const;

    std::string room_;
    std::vector<std::string> commitments_;  // every distinct one the server sent for the room
    std::vector<SeenRoll> rolls_;
    bool ended_ = false;
    std::optional<std::string> seed_;
    std::optional<int> rollCount_;
};

}  // namespace tolvani
