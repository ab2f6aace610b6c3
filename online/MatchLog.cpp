/*
 * Turns match payloads into lines of JSON and turns such a file back into entries. The writer puts
 * the header down when it opens the file, and its three public Append methods then build an entry
 * each and share one private method that writes and flushes it. The reader takes the stream line
 * by line through a size-limited helper, checks the header first, then checks the shape of each
 * later line. Its first error stops the reading and empties the result, so a caller gets a whole
 * log or none.
 */
#include "online/MatchLog.h"

#include <cmath>
#include <filesystem>

namespace tolvani {
namespace {

constexpr std::string_view kFormat = "tolvani-match-log";
constexpr int kVersion = 1;
// The server caps a payload at 64 KB and a match has a few thousand payloads at most; a file far
// past these bounds is not a log, and reading it whole would only exhaust memory.
constexpr std::size_t kMaxLineBytes = 1 << 20;
constexpr std::size_t kMaxLogBytes = 64u << 20;

// End means no text was left to read, while LastLineUnterminated still carries text that the
// caller must judge.
enum class LineStatus { Line, LastLineUnterminated, End, TooLong };

LineStatus ReadLine(std::istream& in, std::string& line) {
    line.clear();
    char c = 0;
    while (in.get(c)) {
        // The newline is tested before the size, so a line of exactly 1048576 bytes still passes
        // and one byte more gives TooLong.
        if (c == '\n') return LineStatus::Line;
        if (line.size() == kMaxLineBytes) return LineStatus::TooLong;
        line += c;
    }
    return line.empty() ? LineStatus::End : LineStatus::LastLineUnterminated;
}

// Writer and reader both take their keys from here, so a changed key changes both sides, and logs
// already saved under the old one stop reading.
const char* KeyOf(MatchLogEntry::Kind kind) {
    switch (kind) {
        case MatchLogEntry::Kind::Event: return "event";
        case MatchLogEntry::Kind::Acknowledgement: return "ack";
        case MatchLogEntry::Kind::Sent: return "sent";
    }
    return "event";
}

std::string LineError(std::size_t number, std::string_view what) {
    return "line " + std::to_string(number) + " " + std::string(what);
}

}  // namespace

// Binary mode keeps '\n' a single byte on platforms that would otherwise translate it.
MatchLogWriter::MatchLogWriter(const std::string& path) : file_(path, std::ios::binary | std::ios::trunc) {
    if (file_) file_ << HeaderLine() << '\n' << std::flush;
}

std::string MatchLogWriter::HeaderLine() {
    return nlohmann::json{{"format", kFormat}, {"version", kVersion}}.dump();
}

// An entry stays on one line whatever its payload holds, because dump without indentation adds no
// line breaks and escapes those inside strings.
std::string MatchLogWriter::EntryLine(const MatchLogEntry& entry) {
    nlohmann::json line = nlohmann::json::object();
    line[KeyOf(entry.kind)] = entry.name;
    line["payload"] = entry.payload;
    // Rounded to milliseconds: 12.34567 becomes 12346 after scaling and rounding, and is written
    // as 12.346.
    if (entry.at >= 0) line["at"] = std::round(entry.at * 1000) / 1000;
    // Invalid UTF-8 from a peer is written replaced rather than failing the whole line.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void MatchLogWriter::AppendEvent(std::string_view event, const nlohmann::json& payload, double at) {
    Append({MatchLogEntry::Kind::Event, std::string(event), payload, at});
}

void MatchLogWriter::AppendAcknowledgement(std::string_view sentEvent, const nlohmann::json& reply, double at) {
    Append({MatchLogEntry::Kind::Acknowledgement, std::string(sentEvent), reply, at});
}

void MatchLogWriter::AppendSent(std::string_view event, const nlohmann::json& payload, double at) {
    Append({MatchLogEntry::Kind::Sent, std::string(event), payload, at});
}

void MatchLogWriter::Append(const MatchLogEntry& entry) {
    // A failed write leaves the stream's error state set, so later entries are dropped too and the
    // log gets no gap in its middle.
    if (!IsOpen()) return;
    file_ << EntryLine(entry) << '\n' << std::flush;
}

MatchLogReadResult MatchLogReader::Read(std::istream& in) {
    MatchLogReadResult result;
    std::string line;
    std::size_t number = 0;
    std::size_t total = 0;
    for (;;) {
        const LineStatus status = ReadLine(in, line);
        if (status == LineStatus::End) break;
        ++number;
        total += line.size() + 1;
        if (status == LineStatus::TooLong || total > kMaxLogBytes) {
            result.error = LineError(number, "is too long for a match log");
            break;
        }
        // With exceptions turned off, bad JSON comes back as a discarded value, which the next
        // test turns into an error. A blank line ends here too.
        nlohmann::json json = nlohmann::json::parse(line, nullptr, false);
        if (json.is_discarded()) {
            // An unterminated last line is an error only if it does not parse; a whole entry that
            // merely lacks its newline is accepted.
            result.error = LineError(number, status == LineStatus::LastLineUnterminated
                                                 ? "is cut off: the log ends in the middle of it"
                                                 : "is not JSON");
            break;
        }
        if (number == 1) {
            const bool isHeader = json.is_object() && json.contains("format") && json["format"].is_string() &&
                                  json["format"].get<std::string>() == kFormat;
            if (!isHeader) {
                result.error = "line 1 does not begin a match log";
                break;
            }
            if (!json.contains("version") || !json["version"].is_number_integer() || json["version"].get<long long>() != kVersion) {
                result.error = "line 1 names a version of the match log this program does not read";
                break;
            }
            continue;
        }
        MatchLogEntry entry;
        int kinds = 0;
        // No break on a match: a line with two kind keys must count as 2 and be refused below.
        for (const MatchLogEntry::Kind kind :
             {MatchLogEntry::Kind::Event, MatchLogEntry::Kind::Acknowledgement, MatchLogEntry::Kind::Sent}) {
            // Contains comes before operator[], which would throw on a non-object and insert a
            // missing key, upsetting the member count below.
            if (json.is_object() && json.contains(KeyOf(kind)) && json[KeyOf(kind)].is_string()) {
                entry.kind = kind;
                ++kinds;
            }
        }
        const bool timed = json.is_object() && json.contains("at");
        // The exact size refuses unknown members: a kind and "payload" make 2, with "at" 3.
        // Testing kinds first also ensures that json is an object here.
        if (kinds != 1 || !json.contains("payload") || json.size() != (timed ? 3u : 2u) ||
            (timed && (!json["at"].is_number() || json["at"].get<double>() < 0))) {
            result.error = LineError(number, "is not a match log entry");
            break;
        }
        entry.name = json[KeyOf(entry.kind)].get<std::string>();
        if (timed) entry.at = json["at"].get<double>();
        entry.payload = std::move(json["payload"]);
        result.entries.push_back(std::move(entry));
    }
    // A file with just a header passes and gives no entries; this error is for a stream without a
    // single line.
    if (result.error.empty() && number == 0) result.error = "the file is empty";
    if (!result.error.empty()) result.entries.clear();
    return result;
}

MatchLogReadResult MatchLogReader::ReadFile(const std::string& path) {
    std::error_code ignored;
    // The error_code overload does not throw, so a missing path, a directory or a failed lookup
    // gives the same message.
    if (!std::filesystem::is_regular_file(path, ignored)) return {{}, "no file " + path};
    std::ifstream file(path, std::ios::binary);
    if (!file) return {{}, "cannot open " + path};
    return Read(file);
}

}  // namespace tolvani
