/*
 * Turns pieces of web reply text into plain values: the quoted part of a string, and a millisecond
 * count as local date and time. Neither keeps any state between calls, and unusable time text
 * yields an empty optional rather than an exception.
 */
#include "ui/ExtensionMethods.h"

#include <charconv>
#include <cstdint>
#include <ctime>
#include <limits>

namespace tolvani {

// Only the first quoted run counts: {"a":"b"} gives a.
std::string ExtensionMethods::JsonToString(std::string_view target) {
    const std::size_t first = target.find('"');
    if (first == std::string_view::npos) return {};
    const std::size_t second = target.find('"', first + 1);
    if (second == std::string_view::npos) return std::string(target.substr(first + 1));
    return std::string(target.substr(first + 1, second - first - 1));
}

namespace {
std::string_view TrimBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}
}  // namespace

std::optional<LocalDateTime> ExtensionMethods::FromUnixTime(std::string_view unixTime) {
    std::string_view digits = TrimBlanks(unixTime);
    // from_chars takes a minus sign but not a plus sign.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::int64_t milliseconds = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, milliseconds);
    // The parse must reach the end, so 12x is refused, as are blank text and numbers too large for
    // 64 bits.
    if (digits.empty() || error != std::errc() || stop != end) return std::nullopt;

    // Floor division, so that times before 1970 keep a millisecond part in 0..999.
    std::int64_t seconds = milliseconds / 1000;
    std::int64_t remainder = milliseconds % 1000;
    if (remainder < 0) {
        // For -1 the division gives 0 with remainder -1; this turns it into second -1 with 999 ms,
        // the last millisecond of 1969 in UTC.
        remainder += 1000;
        seconds -= 1;
    }
    // time_t may be narrower than 64 bits, and the cast below would then change the value
    // silently.
    if (seconds > std::numeric_limits<std::time_t>::max() || seconds < std::numeric_limits<std::time_t>::min())
        return std::nullopt;
    const std::time_t moment = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&moment, &local)) return std::nullopt;

    LocalDateTime result;
    // The C library counts years from 1900 and months from 0.
    result.year = local.tm_year + 1900;
    result.month = local.tm_mon + 1;
    result.day = local.tm_mday;
    result.hour = local.tm_hour;
    result.minute = local.tm_min;
    result.second = local.tm_sec;
    result.millisecond = static_cast<int>(remainder);
    return result;
}

}  // namespace tolvani
