#pragma once
// The development log. Off by default outside development builds; every line passes through
// MaskSecrets first, so sign-in keys and access values never reach a log file or the console.

#include <functional>
#include <string>
#include <string_view>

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

    // Tests only: every line that would be written goes to `sink` instead, already masked. An
    // empty function restores the normal output.
    using Sink = std::function<void(LogLevel level, std::string_view text)>;
    static void SetSinkForTesting(Sink sink);
};

// Replaces the values of the secret keys ("token", "agora_token", "session-data", "password",
// "old_password", "new_password", "otp", "auth_key") with "***" wherever they appear as JSON
// members ("token":"..."), as form fields (token=...&) or as key: value text.
std::string MaskSecrets(std::string_view text);

}  // namespace tolvani::engine
