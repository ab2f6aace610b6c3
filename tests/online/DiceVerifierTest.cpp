// Checking the match server's dice: a saved match log as an honest server leaves it, and the same
// log with one thing wrong at a time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "online/DiceVerifier.h"
#include "online/MatchLog.h"
#include "online/MatchLogCheck.h"

namespace tolvani {
namespace {

using nlohmann::json;

// Worked out apart from this code (another language's HMAC): seed bytes 0, 1, ..., 31, room
// "123456". The first byte of roll 15's HMAC is 254 and is skipped.
const std::string kSeedHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
// Must stay the commitment to kSeedHex. If only one of the two changes, the honest log no longer
// passes and the cases that expect exit code 0 fail.
const std::string kCommitment = "630dcd2966c4336691125448bbb25b4ff412a49c732db2c8abc1b8581bd710dd";
// Roll n is kRolls[n - 1], since rolls count from 1. The values hold only for this seed and this
// room together. Many expected reports below quote them as literals, so a new seed or room means
// reworking those texts too.
const std::vector<int> kRolls = {5, 2, 2, 2, 2, 4, 4, 4, 3, 1, 1, 1, 3, 5, 2, 2, 4, 3, 3, 3};
const std::string kRoom = "123456";

// The same 32 bytes that kSeedHex spells in hex. RollFromSeed takes them raw, while the log
// reveals them as text, so the two must be kept in step.
std::vector<std::uint8_t> SeedBytes() {
    std::vector<std::uint8_t> seed(32);
    for (int i = 0; i < 32; ++i) seed[i] = static_cast<std::uint8_t>(i);
    return seed;
}

TEST(DiceVerifier, RollsFollowFromTheSeedAsTheServerDerivesThem) {
    const auto seed = SeedBytes();
    for (int n = 1; n <= static_cast<int>(kRolls.size()); ++n)
        EXPECT_EQ(DiceVerifier::RollFromSeed(seed, kRoom, n), kRolls[n - 1]) << "roll " << n;
    // 0 lies outside the faces 1 to 6, so a caller can tell "no roll" from a real one.
    EXPECT_EQ(DiceVerifier::RollFromSeed(std::vector<std::uint8_t>(31), kRoom, 1), 0) << "a short seed gives no roll";
}

// The lines of one match as the client at seat 0 saw it: its own rolls as acknowledgements, seat
// 2's as relays.
std::vector<std::string> HonestLog() {
    std::vector<std::string> lines = {MatchLogWriter::HeaderLine()};
    // Entries go through the writer's own EntryLine, so the sample log keeps the form the reader
    // expects if that form changes.
    auto add = [&](MatchLogEntry::Kind kind, std::string name, json payload) {
        lines.push_back(MatchLogWriter::EntryLine({kind, std::move(name), std::move(payload)}));
    };
    using enum MatchLogEntry::Kind;
    const json table = {{"room", kRoom}, {"no_of_players", 2}, {"users", json::array()}};
    // The join reply carries no commitment. The start on the next line is the log's only source of
    // one, which lets a case remove it by editing index 2 alone.
    add(Acknowledgement, "joinPublicTabel", {{"status", 1}, {"table", table}, {"position", 0}, {"game_started", false}});
    add(Event, "startGame", {{"status", 1}, {"table", table}, {"position", 0}, {"dice", 0}, {"dice_commitment", kCommitment}});
    // Odd rolls belong to seat 0 and hold their value in "dice"; even rolls belong to seat 2 and
    // hold it in "dice_value". A case that alters a roll must pick the key by parity, or it adds a
    // stray field and leaves the recorded value as it was.
    for (int n = 1; n <= static_cast<int>(kRolls.size()); ++n) {
        const int value = kRolls[n - 1];
        if (n % 2 == 1)
            add(Acknowledgement, "dice_rolled",
                {{"status", 1}, {"dice", value}, {"dices_rolled", {value}}, {"room", kRoom}, {"position", 0}, {"roll_number", n}});
        else
            add(Event, "dice_rolled", {{"room", kRoom}, {"position", 2}, {"dice_value", value}, {"roll_number", n}});
    }
    // The literal 20 has to equal the size of kRolls. This is the 24th and last line, at index 23,
    // and cases reach it through lines.size() - 1.
    add(Event, "end_game", {{"room", kRoom}, {"game_data", json::array()}, {"dice_seed", kSeedHex}, {"roll_count", 20}});
    return lines;
}

// The log line of roll n (header, join reply and start come first).
std::size_t LineOfRoll(int n) { return 2 + static_cast<std::size_t>(n); }

// Throws on text that is not JSON, so it is meant for lines the writer made, before a case damages
// them.
json Parse(const std::string& line) { return json::parse(line); }

// Edits the payload in place and leaves the entry's kind and name alone. Assigning to a key the
// payload lacks creates it, so a mistyped key does not fail here.
void Rewrite(std::vector<std::string>& lines, std::size_t index, const std::function<void(json&)>& change) {
    json entry = Parse(lines[index]);
    change(entry["payload"]);
    lines[index] = entry.dump();
}

// Owns one file in the system's temporary folder for as long as the object lives. Whatever reads
// the path has to finish before the object goes out of scope.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& text) {
        // Shared by all objects in the process, so two files alive at once get different names.
        // The process id in the name keeps parallel test runs apart.
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("tolvani-match-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".jsonl");
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the constructor returns. Binary mode keeps the bytes of the junk and truncation cases
        // exactly as given.
        std::ofstream(path_, std::ios::binary) << text;
    }
    // The overload with an error code does not throw on a failed removal, which matters in a
    // destructor.
    ~TemporaryFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    std::string Path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// The last line gets a newline too, as in a log whose final entry was written in full. The
// truncation case depends on cutting that newline off.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Each row turns a fresh honest log into the text of a file and names the exit code and a piece of
// the report. Code 0 means every roll was checked and fits, 1 that the server's data contradicts
// itself, 2 that the file cannot be read as a log, and 3 that the log is readable but proves
// nothing either way.
TEST(DiceVerifier, SavedMatchLogsGetTheRightVerdict) {
    struct Case {
        const char* name;
        // Takes the lines by value, so a row may edit them freely without touching another row's
        // log.
        std::function<std::string(std::vector<std::string>)> log;
        int exitCode;
        const char* saying;
    } cases[] = {
        {"all good", [](auto lines) { return Joined(lines); }, 0, "All 20 rolls follow"},
        {"one roll changed",
         [](auto lines) {
             // Roll 7 is at index 9, and kRolls[6] is 4, so 6 is certain to differ.
             Rewrite(lines, LineOfRoll(7), [](json& p) { p["dice"] = 6; });
             return Joined(lines);
         },
         1, "Roll 7 (seat 0) showed 6, but the seed gives 4"},
        {"one relayed roll changed",
         [](auto lines) {
             Rewrite(lines, LineOfRoll(12), [](json& p) { p["dice_value"] = 2; });
             return Joined(lines);
         },
         1, "Roll 12 (seat 2) showed 2, but the seed gives 1"},
        {"commitment mismatch",
         [](auto lines) {
             // Sixty-four hex digits are a well-formed commitment, so the failure comes from
             // comparing it with the seed and not from its shape.
             Rewrite(lines, 2, [](json& p) { p["dice_commitment"] = std::string(64, 'a'); });
             return Joined(lines);
         },
         1, "not the one the server committed to"},
        {"two commitments for one table",
         [](auto lines) {
             json reply = {{"status", 1}, {"table", {{"room", kRoom}}}, {"game_started", true},
                           {"dice_commitment", std::string(64, 'b')}};
             // Index 10 is roll 8, so the second commitment arrives in mid-match, after roll 7.
             // Two commitments that differ count as a contradiction, hence code 1.
             lines.insert(lines.begin() + 10,
                          MatchLogWriter::EntryLine({MatchLogEntry::Kind::Acknowledgement, "join_previous", reply}));
             return Joined(lines);
         },
         1, "two different dice seeds"},
        {"seed that is not hex",
         [](auto lines) {
             // A seed that was revealed but is malformed gives 1, while a seed left out
             // altogether, two rows below, gives 3.
             Rewrite(lines, lines.size() - 1, [](json& p) { p["dice_seed"] = "zz"; });
             return Joined(lines);
         },
         1, "not a seed of 32 bytes"},
        {"roll numbered past the count",
         [](auto lines) {
             // Roll 20 is still in the log, but with a count of 19 only the numbers 1 to 19 are
             // valid.
             Rewrite(lines, lines.size() - 1, [](json& p) { p["roll_count"] = 19; });
             return Joined(lines);
         },
         1, "outside the 19 rolls"},
        {"seed missing",
         [](auto lines) {
             Rewrite(lines, lines.size() - 1, [](json& p) { p.erase("dice_seed"); });
             return Joined(lines);
         },
         3, "did not reveal its dice seed"},
        {"log ends before the end of the match",
         [](auto lines) {
             lines.pop_back();
             return Joined(lines);
         },
         3, "did not end for this client"},
        {"no commitment at the start",
         [](auto lines) {
             Rewrite(lines, 2, [](json& p) { p.erase("dice_commitment"); });
             return Joined(lines);
         },
         3, "did not commit"},
        {"a roll this client missed",
         [](auto lines) {
             // The other 19 rolls all fit. The gap alone lowers the result to 3, because nothing
             // shows what roll 5 displayed.
             lines.erase(lines.begin() + static_cast<long>(LineOfRoll(5)));
             return Joined(lines);
         },
         3, "did not see roll 5 of"},
        {"a roll count far beyond what was seen",
         [](auto lines) {
             // The largest 32-bit int. With 20 rolls seen, 2147483627 are missing: the report
             // names the first ten, 21 to 30, and counts the other 2147483617. The work must
             // therefore not grow with a count the server supplies.
             Rewrite(lines, lines.size() - 1, [](json& p) { p["roll_count"] = 2147483647; });
             return Joined(lines);
         },
         3, "did not see rolls 21, 22, 23, 24, 25, 26, 27, 28, 29, 30 and 2147483617 more"},
        {"a rejoin's history brings the roll this client missed",
         [](auto lines) {
             // Once roll 5 is gone, index 9 holds roll 8, so the reply lands between rolls 7 and
             // 8. It repeats the commitment already known, which is no conflict.
             lines.erase(lines.begin() + static_cast<long>(LineOfRoll(5)));
             json reply = {{"status", 1}, {"table", {{"room", kRoom}}}, {"game_started", true}, {"dice_commitment", kCommitment},
                           {"dice_rolls", {{{"roll_number", 5}, {"position", 0}, {"dice_value", kRolls[4]}}}}};
             lines.insert(lines.begin() + 9, MatchLogWriter::EntryLine({MatchLogEntry::Kind::Acknowledgement, "join_previous", reply}));
             return Joined(lines);
         },
         0, "All 20 rolls follow"},
        {"a rejoin's history with a wrong roll",
         [](auto lines) {
             // Roll 2 was already relayed live with its correct value, 2. The history's differing
             // value must still be checked and not dropped as a duplicate.
             json reply = {{"status", 1}, {"table", {{"room", kRoom}}}, {"game_started", true}, {"dice_commitment", kCommitment},
                           {"dice_rolls", {{{"roll_number", 2}, {"position", 2}, {"dice_value", 6}}}}};
             lines.insert(lines.begin() + 9, MatchLogWriter::EntryLine({MatchLogEntry::Kind::Acknowledgement, "join_previous", reply}));
             return Joined(lines);
         },
         1, "Roll 2 (seat 2) showed 6, but the seed gives 2"},
        {"a roll before the commitment",
         [](auto lines) {
             // Puts roll 1 ahead of the start. Its value is right, but a seed fixed after a roll
             // was shown proves nothing about that roll, so the result is 3 and not 0.
             std::swap(lines[2], lines[3]);
             return Joined(lines);
         },
         3, "Roll 1 reached this client before the server committed"},
        {"a history that arrives with the only commitment",
         [](auto lines) {
             json reply = {{"status", 1}, {"table", {{"room", kRoom}}}, {"game_started", true}, {"dice_commitment", kCommitment},
                           {"dice_rolls", json::array()}};
             // The history holds correct values for rolls 1 to 10, so only their timing can spoil
             // the verdict.
             for (int n = 1; n <= 10; ++n)
                 reply["dice_rolls"].push_back({{"roll_number", n}, {"position", 0}, {"dice_value", kRolls[n - 1]}});
             // A fresh scene's rejoin: no start, no live rolls before it.
             lines.erase(lines.begin() + 2, lines.begin() + static_cast<long>(LineOfRoll(10)) + 1);
             // The erase took indices 2 to 12, the start and rolls 1 to 10. Rolls 11 to 20 now
             // follow this reply and its commitment, which is why the report names just the first
             // ten.
             lines.insert(lines.begin() + 2, MatchLogWriter::EntryLine({MatchLogEntry::Kind::Acknowledgement, "join_previous", reply}));
             return Joined(lines);
         },
         3, "Rolls 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 reached this client before"},
        {"a commitment after the end counts for nothing",
         [](auto lines) {
             // Moves the start behind end_game, where the seed is already public. The report must
             // be the same as if no commitment had come at all.
             std::string start = lines[2];
             lines.erase(lines.begin() + 2);
             lines.push_back(start);
             return Joined(lines);
         },
         3, "did not commit"},
        {"a scripted roll",
         [](auto lines) {
             // The seed gives 2 for roll 3, so a 6 would normally be a mismatch with code 1. The
             // scripted flag turns it into a roll that cannot be verified.
             Rewrite(lines, LineOfRoll(3), [](json& p) {
                 p["dice"] = 6;
                 p["scripted"] = true;
             });
             return Joined(lines);
         },
         3, "Roll 3 was scripted"},
        {"a roll without its number",
         [](auto lines) {
             // Without a number there is no telling which roll of the seed to compare it with,
             // even though the value itself is correct.
             Rewrite(lines, LineOfRoll(4), [](json& p) { p.erase("roll_number"); });
             return Joined(lines);
         },
         3, "carries no roll number"},
        {"a relay for another table is ignored",
         [](auto lines) {
             // The seed gives 5 for roll 1 of the real room. Were the room not compared, this 6
             // would be reported as a wrong roll.
             json other = {{"room", "999999"}, {"position", 1}, {"dice_value", 6}, {"roll_number", 1}};
             lines.insert(lines.begin() + 5, MatchLogWriter::EntryLine({MatchLogEntry::Kind::Event, "dice_rolled", other}));
             return Joined(lines);
         },
         0, "All 20 rolls follow"},
        {"commitment from a rejoin instead of the start",
         [](auto lines) {
             // Same payload, but as the acknowledgement of join_previous and not the startGame
             // event: a commitment counts from either source.
             json start = Parse(lines[2])["payload"];
             lines[2] = MatchLogWriter::EntryLine({MatchLogEntry::Kind::Acknowledgement, "join_previous", start});
             return Joined(lines);
         },
         0, "All 20 rolls follow"},
        {"truncated log",
         [](auto lines) {
             std::string text = Joined(lines);
             return text.substr(0, text.size() - 30);
         },
         2, "line 24 is cut off"},
        {"garbage line",
         [](auto lines) {
             lines.insert(lines.begin() + 6, "\x01garbage{");
             return Joined(lines);
         },
         2, "line 7 is not JSON"},
        {"a JSON line of another form",
         [](auto lines) {
             // Valid JSON, but with both "event" and "ack" the entry has no single kind, so the
             // reader must refuse it and not pick one.
             lines.insert(lines.begin() + 6, R"({"event":"dice_rolled","ack":"dice_rolled","payload":{}})");
             return Joined(lines);
         },
         2, "line 7 is not a match log entry"},
        {"the player's own moves in the log say nothing of the dice",
         [](auto lines) {
             // A sent move also has a "dice_value", here a string and unequal to any nearby roll.
             // Only what the server sent may count as evidence.
             json move = {{"room", kRoom}, {"player_index", "0"}, {"token_index", "0"}, {"dice_value", "6"}};
             lines.insert(lines.begin() + 6, MatchLogWriter::EntryLine({MatchLogEntry::Kind::Sent, "move_made", move}));
             return Joined(lines);
         },
         0, "All 20 rolls follow"},
        {"a line both sent and received",
         [](auto lines) {
             lines.insert(lines.begin() + 6, R"({"event":"move_made","sent":"move_made","payload":{}})");
             return Joined(lines);
         },
         2, "line 7 is not a match log entry"},
        {"no header", [](auto lines) { return Joined({lines.begin() + 1, lines.end()}); }, 2, "does not begin a match log"},
        {"a header of the wrong shape", [](auto lines) {
             // Both fields are present with the wrong JSON types, so the header check has to test
             // types before it compares values.
             lines[0] = R"({"format":5,"version":"1"})";
             return Joined(lines);
         },
         2, "does not begin a match log"},
        {"a later version", [](auto lines) {
             // The format name is right, so the refusal rests on the version number alone.
             lines[0] = R"({"format":"tolvani-match-log","version":2})";
             return Joined(lines);
         },
         2, "version"},
        {"empty file", [](auto) { return std::string(); }, 2, "empty"},
        {"binary junk", [](auto) { return std::string("\x89PNG\r\n\x1a\n\0\0", 10); }, 2, "line 1"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that the file outlives the check below and is gone before
        // the next row.
        TemporaryFile file(c.log(HonestLog()));
        const MatchLogCheck check = CheckMatchLog(file.Path());
        EXPECT_EQ(check.exitCode, c.exitCode) << c.name << ": " << check.report;
        EXPECT_NE(check.report.find(c.saying), std::string::npos) << c.name << ": " << check.report;
    }
    // A file that cannot be opened shares code 2 with one that cannot be understood.
    EXPECT_EQ(CheckMatchLog("/nonexistent/match.jsonl").exitCode, 2);
}

TEST(DiceVerifier, NamesEveryWrongRollInOrder) {
    DiceVerifier verifier;
    std::vector<std::string> lines = HonestLog();
    Rewrite(lines, LineOfRoll(9), [](json& p) { p["dice"] = 6; });
    Rewrite(lines, LineOfRoll(2), [](json& p) { p["dice_value"] = 6; });
    std::istringstream in(Joined(lines));
    // Feeds the verifier by hand to reach the structured verdict, which the report only gives as
    // text. The honest log holds events and acknowledgements only, so the else branch is exact; a
    // log with sent entries would need them filtered out first.
    for (const MatchLogEntry& entry : MatchLogReader::Read(in).entries) {
        if (entry.kind == MatchLogEntry::Kind::Event) verifier.OnEvent(entry.name, entry.payload);
        else verifier.OnAcknowledgement(entry.name, entry.payload);
    }
    const DiceVerdict verdict = verifier.Verdict();
    ASSERT_EQ(verdict.kind, DiceVerdictKind::Mismatch);
    // Stops the test here if the count is off, since the lines below index both elements.
    ASSERT_EQ(verdict.wrongRolls.size(), 2u);
    EXPECT_EQ(verdict.wrongRolls[0].rollNumber, 2);
    EXPECT_EQ(verdict.wrongRolls[0].seat, 2);
    EXPECT_EQ(verdict.wrongRolls[0].shown, 6);
    EXPECT_EQ(verdict.wrongRolls[0].expected, 2);
    EXPECT_EQ(verdict.wrongRolls[1].rollNumber, 9);
    EXPECT_EQ(verdict.wrongRolls[1].expected, 3);
}

// Every payload goes in under each name both as an event and as an acknowledgement, all to one
// verifier. None of it may throw or leave behind anything that looks like a commitment, a roll or
// an end, so the verdict stays NotVerifiable.
TEST(DiceVerifier, PayloadsOfTheWrongShapeAreIgnoredWithoutACrash) {
    DiceVerifier verifier;
    const json odd[] = {nullptr, 5, "text", json::array({1, 2}), json::object(), {{"table", 7}}, {{"table", {{"room", true}}}},
                        {{"room", kRoom}, {"roll_number", "x"}}, {{"room", json::array()}}};
    for (const json& payload : odd) {
        for (const char* event : {"startGame", "dice_rolled", "end_game", "unknown"}) {
            verifier.OnEvent(event, payload);
            verifier.OnAcknowledgement(event, payload);
        }
    }
    EXPECT_EQ(verifier.Verdict().kind, DiceVerdictKind::NotVerifiable);
}

TEST(MatchLog, WhatTheWriterWritesTheReaderReadsBack) {
    // Used here for its unique path and its cleanup; the writer below supplies the content.
    TemporaryFile file("");
    {
        // The inner scope destroys the writer, and so closes the file, before anything is read
        // back.
        MatchLogWriter writer(file.Path());
        ASSERT_TRUE(writer.IsOpen());
        writer.AppendEvent("startGame", {{"table", {{"room", kRoom}}}});
        writer.AppendAcknowledgement("dice_rolled", {{"status", 1}, {"dice", 6}});
        // The byte 0xff is not valid UTF-8, and the JSON library's dump throws on such text by
        // default. The writer has to get past it and keep the entry; the last check on the entries
        // asks only that "bad" survives.
        writer.AppendEvent("received_message", {{"message", "bad \xff utf-8"}});
        writer.AppendSent("move_made", {{"token_index", "2"}});
    }
    const MatchLogReadResult read = MatchLogReader::ReadFile(file.Path());
    ASSERT_EQ(read.error, "");
    // Four appends give four entries: the header line is not counted as one.
    ASSERT_EQ(read.entries.size(), 4u);
    EXPECT_EQ(read.entries[3].kind, MatchLogEntry::Kind::Sent);
    EXPECT_EQ(read.entries[3].name, "move_made");
    EXPECT_EQ(read.entries[3].payload["token_index"], "2");
    EXPECT_EQ(read.entries[0].kind, MatchLogEntry::Kind::Event);
    EXPECT_EQ(read.entries[0].payload["table"]["room"], kRoom);
    EXPECT_EQ(read.entries[1].kind, MatchLogEntry::Kind::Acknowledgement);
    EXPECT_EQ(read.entries[1].name, "dice_rolled");
    EXPECT_EQ(read.entries[1].payload["dice"], 6);
    EXPECT_NE(read.entries[2].payload["message"].get<std::string>().find("bad"), std::string::npos);

    // The parent folder does not exist, so opening fails. The constructor reports that through
    // IsOpen and not by an exception.
    MatchLogWriter unwritable("/nonexistent/folder/match.jsonl");
    EXPECT_FALSE(unwritable.IsOpen());
    unwritable.AppendEvent("startGame", json::object());  // does nothing, and does not throw
}

}  // namespace
}  // namespace tolvani
