#include "online/DiceVerifier.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "engine/Digest.h"
#include "online/ReceivedKeys.h"

namespace tolvani {
namespace {

constexpr std::size_t kSeedBytes = 32;
// The largest multiple of 6 a byte holds: bytes from here up are skipped, not folded onto a face.
constexpr int kAcceptBelow = 252;
// More numbers than this in one sentence help no one.
constexpr std::size_t kListedAtMost = 10;

std::optional<std::vector<std::uint8_t>> FromHex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = nibble(text[i]);
        int low = nibble(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

std::string ToHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string NumberList(const std::vector<int>& numbers) {
    std::string text;
    for (std::size_t i = 0; i < numbers.size() && i < kListedAtMost; ++i) text += (i ? ", " : "") + std::to_string(numbers[i]);
    if (numbers.size() > kListedAtMost) text += " and " + std::to_string(numbers.size() - kListedAtMost) + " more";
    return text;
}

DiceVerdict Verdict(DiceVerdictKind kind, std::string reason, int checked = 0) {
    DiceVerdict verdict;
    verdict.kind = kind;
    verdict.reason = std::move(reason);
    verdict.checkedRolls = checked;
    return verdict;
}

}  // namespace

int DiceVerifier::RollFromSeed(std::span<const std::uint8_t> seed, std::string_view room, int rollNumber) {
    if (seed.size() != kSeedBytes) return 0;
    const std::string prefix = std::string(room) + ":" + std::to_string(rollNumber) + ":";
    // A block of 32 bytes all at 252 or above has odds of 2^-192; the bound only keeps the loop finite.
    for (int block = 0; block < 64; ++block) {
        for (std::uint8_t byte : engine::HmacSha256(seed, prefix + std::to_string(block)))
            if (byte < kAcceptBelow) return byte % 6 + 1;
    }
    return 0;
}

bool DiceVerifier::IsOurRoom(const nlohmann::json& payload, bool missingRoomIsOurs) const {
    const nlohmann::json& room = KeyOf(payload, "room");
    if (room.is_null()) return missingRoomIsOurs && !room_.empty();
    return !room_.empty() && ReadTextByValue(room) == room_;
}

void DiceVerifier::OnEvent(std::string_view event, const nlohmann::json& payload) {
    if (!payload.is_object()) return;
    if (event == "startGame") OnSnapshot(payload);
    else if (event == "dice_rolled" && IsOurRoom(payload, false)) OnRoll(payload, "dice_value", commitments_.empty());
    else if (event == "end_game" && IsOurRoom(payload, false)) OnEnd(payload);
}

void DiceVerifier::OnAcknowledgement(std::string_view sentEvent, const nlohmann::json& reply) {
    if (!reply.is_object() || JsonToInt(KeyOf(reply, "status")) != 1) return;
    if (sentEvent == "dice_rolled") {
        // The roller's acknowledgement may leave out the room: it answers the client's own request.
        if (IsOurRoom(reply, true)) OnRoll(reply, "dice", commitments_.empty());
    } else if (sentEvent == "join_previous" || sentEvent == "joinTable" || sentEvent == "joinPublicTabel") {
        // A rejoin brings the rolls made so far, the ones missed while away among them. Checked
        // against a commitment this client already held they bind the server like live ones; with
        // a commitment that only arrives beside them, the server could have fitted the seed to them.
        const bool committedBefore = !commitments_.empty();
        OnSnapshot(reply);
        const nlohmann::json& history = KeyOf(reply, "dice_rolls");
        if (history.is_array() && ReadTextByValue(KeyOf(KeyOf(reply, "table"), "room")) == room_)
            for (const nlohmann::json& roll : history)
                if (roll.is_object()) OnRoll(roll, "dice_value", !committedBefore);
    }
}

void DiceVerifier::OnSnapshot(const nlohmann::json& snapshot) {
    const std::string room = ReadTextByValue(KeyOf(KeyOf(snapshot, "table"), "room"));
    if (room.empty()) return;
    // One verifier serves one match: the first table seen is the match's.
    if (room_.empty()) room_ = room;
    // A commitment after the reveal commits to nothing.
    if (room != room_ || ended_) return;
    const nlohmann::json& commitment = KeyOf(snapshot, "dice_commitment");
    if (!commitment.is_string()) return;
    std::string text = Lower(commitment.get<std::string>());
    if (std::find(commitments_.begin(), commitments_.end(), text) == commitments_.end()) commitments_.push_back(text);
}

void DiceVerifier::OnRoll(const nlohmann::json& payload, std::string_view valueKey, bool beforeCommitment) {
    SeenRoll roll;
    roll.beforeCommitment = beforeCommitment;
    roll.rollNumber = JsonToInt(KeyOf(payload, "roll_number"));
    roll.seat = ReadIntByValue(KeyOf(payload, "position"));
    roll.value = ReadIntByValue(KeyOf(payload, valueKey));
    const nlohmann::json& scripted = KeyOf(payload, "scripted");
    roll.scripted = scripted.is_boolean() && scripted.get<bool>();
    rolls_.push_back(roll);
}

void DiceVerifier::OnEnd(const nlohmann::json& payload) {
    ended_ = true;
    const nlohmann::json& seed = KeyOf(payload, "dice_seed");
    if (seed.is_string()) seed_ = seed.get<std::string>();
    rollCount_ = JsonToInt(KeyOf(payload, "roll_count"));
}

DiceVerdict DiceVerifier::Verdict() const {
    using enum DiceVerdictKind;
    if (room_.empty()) return tolvani::Verdict(NotVerifiable, "The match never started for this client.");
    if (commitments_.empty()) return tolvani::Verdict(NotVerifiable, "The server did not commit to its dice at the start.");
    if (commitments_.size() > 1) return tolvani::Verdict(Mismatch, "The server committed to two different dice seeds.");
    if (!ended_) return tolvani::Verdict(NotVerifiable, "The match did not end for this client, so the dice seed was not revealed.");
    if (!seed_) return tolvani::Verdict(NotVerifiable, "The server did not reveal its dice seed at the end.");
    const auto seed = FromHex(*seed_);
    if (!seed || seed->size() != kSeedBytes) return tolvani::Verdict(Mismatch, "The revealed dice seed is not a seed of 32 bytes.");
    if (ToHex(engine::Sha256(*seed)) != commitments_.front())
        return tolvani::Verdict(Mismatch, "The revealed dice seed is not the one the server committed to.");

    DiceVerdict verdict;
    std::map<int, int> valueOf;  // each roll number once, with the value first seen
    std::vector<int> scripted, unnumbered, early;
    std::set<int> wrongNumbers;
    for (const SeenRoll& roll : rolls_) {
        if (!roll.rollNumber) {
            unnumbered.push_back(roll.seat);
            continue;
        }
        const int number = *roll.rollNumber;
        if (roll.scripted) {
            scripted.push_back(number);
            continue;
        }
        if (roll.beforeCommitment) {
            early.push_back(number);
            continue;
        }
        const int expected = RollFromSeed(*seed, room_, number);
        const bool seenBefore = valueOf.contains(number);
        if (!seenBefore) valueOf[number] = roll.value;
        if ((roll.value != expected || (seenBefore && valueOf[number] != roll.value)) && wrongNumbers.insert(number).second)
            verdict.wrongRolls.push_back({number, roll.seat, roll.value, expected});
    }
    verdict.checkedRolls = static_cast<int>(valueOf.size());
    std::sort(verdict.wrongRolls.begin(), verdict.wrongRolls.end(),
              [](const WrongRoll& a, const WrongRoll& b) { return a.rollNumber < b.rollNumber; });

    if (!verdict.wrongRolls.empty()) {
        verdict.kind = Mismatch;
        const WrongRoll& first = verdict.wrongRolls.front();
        verdict.reason = "Roll " + std::to_string(first.rollNumber) + " (seat " + std::to_string(first.seat) + ") showed " +
                         std::to_string(first.shown) + ", but the seed gives " + std::to_string(first.expected);
        if (verdict.wrongRolls.size() > 1)
            verdict.reason += "; " + std::to_string(verdict.wrongRolls.size() - 1) + " more rolls are wrong";
        verdict.reason += ".";
        return verdict;
    }
    // Numbers the server says it never rolled are as wrong as a wrong value.
    int highest = 0;
    for (const SeenRoll& roll : rolls_)
        if (roll.rollNumber) highest = std::max(highest, *roll.rollNumber);
    const int count = rollCount_.value_or(highest);
    if (highest > count || std::any_of(rolls_.begin(), rolls_.end(), [](const SeenRoll& r) { return r.rollNumber && *r.rollNumber < 1; })) {
        verdict.kind = Mismatch;
        verdict.reason = "The server numbered rolls outside the " + std::to_string(count) + " rolls it says the match had.";
        return verdict;
    }
    verdict.kind = NotVerifiable;
    if (!unnumbered.empty()) {
        verdict.reason = unnumbered.size() == 1 ? "1 roll carries no roll number."
                                                : std::to_string(unnumbered.size()) + " rolls carry no roll number.";
        return verdict;
    }
    if (!early.empty()) {
        std::sort(early.begin(), early.end());
        verdict.reason = (early.size() == 1 ? "Roll " + NumberList(early) + " reached" : "Rolls " + NumberList(early) + " reached") +
                         " this client before the server committed to its dice.";
        return verdict;
    }
    if (!scripted.empty()) {
        std::sort(scripted.begin(), scripted.end());
        verdict.reason = (scripted.size() == 1 ? "Roll " + NumberList(scripted) + " was" : "Rolls " + NumberList(scripted) + " were") +
                         " scripted by a test server, not drawn from the seed.";
        return verdict;
    }
    // A roll this client never saw may have been lost on the way, or skipped by the server to pick
    // a better one; either way it cannot be vouched for.
    // Counted rather than listed in full: the count comes from the server, and a huge one must
    // not become a huge list.
    const long long missingCount = count - static_cast<long long>(valueOf.size());
    if (missingCount > 0) {
        std::vector<int> firstMissing;
        for (int number = 1; number <= count && firstMissing.size() < kListedAtMost; ++number)
            if (!valueOf.contains(number)) firstMissing.push_back(number);
        std::string listed = NumberList(firstMissing);
        if (missingCount > static_cast<long long>(firstMissing.size()))
            listed += " and " + std::to_string(missingCount - static_cast<long long>(firstMissing.size())) + " more";
        verdict.reason = "This client did not see " + std::string(missingCount == 1 ? "roll " : "rolls ") + listed + " of the match.";
        return verdict;
    }
    verdict.kind = Verified;
    verdict.reason = "All " + std::to_string(verdict.checkedRolls) + " rolls follow from the seed the server committed to.";
    return verdict;
}

}  // namespace tolvani
