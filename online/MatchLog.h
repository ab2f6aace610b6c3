#pragma once
// A saved record of what the match server sent during one match, so that its dice can be checked
// later, on any machine. JSON lines: a header line, then one line per payload in the order it
// arrived, exactly as received:
//
//   {"format":"tolvani-match-log","version":1}
//   {"event":"startGame","payload":{...}}
//   {"ack":"dice_rolled","payload":{...}}      the acknowledgement of an event the client sent
//   {"event":"dice_rolled","payload":{...}}
//   {"sent":"move_made","payload":{...}}       what the local player sent: his moves, for a replay
//   {"event":"end_game","payload":{...}}
//
// A line may also carry "at": the seconds on the board's clock since the log began, which a replay
// keeps to, so the board's own waits fall between the same events as in the match.
//
// The writer flushes each line, so a program that stops mid-match leaves whole lines behind.

#include <nlohmann/json.hpp>

#include <fstream>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvani {

struct MatchLogEntry {
    enum class Kind { Event, Acknowledgement, Sent };
    Kind kind = Kind::Event;
    std::string name;  // the event's name; for an acknowledgement, the name of the event sent
    nlohmann::json payload;
    double at = -1;  // seconds since the log began; -1 when the line does not say
};

class MatchLogWriter {
public:
    // Starts a new log at `path`, replacing any file there. A log that cannot be written is not the
    // match's failure: IsOpen() says so and every Append does nothing.
    explicit MatchLogWriter(const std::string& path);

    bool IsOpen() const { return file_.is_open() && file_.good(); }
    // `at` as in MatchLogEntry; a negative time writes none.
    void AppendEvent(std::string_view event, const nlohmann::json& payload, double at = -1);
    void AppendAcknowledgement(std::string_view sentEvent, const nlohmann::json& reply, double at = -1);
    void AppendSent(std::string_view event, const nlohmann::json& payload, double at = -1);

    static std::string HeaderLine();
    static std::string EntryLine(const MatchLogEntry& entry);

private:
    void Append(const MatchLogEntry& entry);

    std::ofstream file_;
};

struct MatchLogReadResult {
    std::vector<MatchLogEntry> entries;
    // Empty when the whole log was read; else why it is unreadable, naming the line.
    std::string error;
};

class MatchLogReader {
public:
    // Reads a whole log. Any line that is not one of the forms above makes the log unreadable:
    // a damaged record is not checked in part, so nothing is vouched for on half the evidence.
    static MatchLogReadResult Read(std::istream& in);
    static MatchLogReadResult ReadFile(const std::string& path);
};

}  // namespace tolvani
