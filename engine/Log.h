#pragma once
// The development log. Off by default outside development builds; every line passes through
// MaskSecrets first, so sign-in keys and access values never reach a log file or the console.
// A line repeated more than twenty times a second (numbers aside) is left out for the rest of
// that second, and a line then says how many were left out.

#include <concepts>
#include <functional>
#include <string>
#include <string_view>

#include "engine/LogMasking.h"

namespace tolvani::engine {

enum class LogLevel { Debug, Info, Warning, Error };

class Log {
public:
    static void SetEnabled(bool enabled);
    static bool Enabled();
    static void Write(LogLevel level, std::string_view text);
    static void Debug(std::string_view text) { Write(LogLevel::Debug, text); }
    static void Info(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    // Errors are written even while the log is off: they are what a bug report needs.
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }
    // The lazy forms take a function that makes the line, and call it only when the log is on:
    // for lines that cost something to build, such as payload dumps.
    template <std::invocable Make>
    static void Debug(Make&& make) {
        if (Enabled()) Debug(std::string_view(make()));
    }
    template <std::invocable Make>
    static void Info(Make&& make) {
        if (Enabled()) Info(std::string_view(make()));
    }

    // Tests only: every line that would be written goes to `sink` instead, already masked. An
    // empty function restores the normal output.
    using Sink = std::function<void(LogLevel level, std::string_view text)>;
    static void SetSinkForTesting(Sink sink);
    // Tests only: the seconds that the limit on repeated lines counts in (a steady clock unless
    // set; an empty function restores it). Setting it forgets what was counted so far.
    static void SetClockForTesting(std::function<double()> clock);
};

}  // namespace tolvani::engine
