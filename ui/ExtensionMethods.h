#pragma once
// Two text helpers shared by the screens that read web replies.

#include <optional>
#include <string>
#include <string_view>

namespace tolvani {

// A moment on the device's local clock, as the record lists show it.
struct LocalDateTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    bool operator==(const LocalDateTime&) const = default;
};

class ExtensionMethods {
public:
    // The characters between the first and the second double quote of `target`: the value of a
    // JSON string written with its quotes ("\"812\"" gives 812). With no quote at all the result
    // is empty; with a single quote it is everything after it.
    static std::string JsonToString(std::string_view target);

    // `unixTime` read as a whole number of milliseconds since 1970-01-01 00:00 UTC (optional sign,
    // surrounding blanks allowed) and converted to local time. Text that is not such a number, or a
    // moment the C library cannot convert, gives no value rather than a wrong date.
    static std::optional<LocalDateTime> FromUnixTime(std::string_view unixTime);
};

}  // namespace tolvani
