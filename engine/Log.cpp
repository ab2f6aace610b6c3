#include "engine/Log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <array>
#include <atomic>
#include <cctype>
#include <memory>
#include <mutex>

#include "tolvani/BuildSettings.h"

namespace tolvani::engine {
namespace {

std::atomic<bool> logEnabled{build::kDevelopmentBuild};

std::mutex& SinkMutex() {
    static std::mutex mutex;
    return mutex;
}

Log::Sink& TestSink() {
    static Log::Sink sink;
    return sink;
}

spdlog::logger& Logger() {
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto created = spdlog::stderr_color_mt("tolvani");
        created->set_pattern("[%H:%M:%S.%e] %^%l%$ %v");
        created->set_level(spdlog::level::debug);
        return created;
    }();
    return *logger;
}

constexpr std::array<std::string_view, 9> kSecretKeys = {"agora_token", "session-data", "auth_key",     "password",
                                                         "token",       "AUTH_KEY",     "old_password", "new_password",
                                                         "otp"};

bool IsNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

// Skips a quote that may be written escaped (\" inside a JSON string that holds JSON).
std::size_t SkipQuote(std::string_view text, std::size_t at, bool& quoted) {
    quoted = false;
    if (at < text.size() && text[at] == '\\' && at + 1 < text.size() && text[at + 1] == '"') {
        quoted = true;
        return at + 2;
    }
    if (at < text.size() && text[at] == '"') {
        quoted = true;
        return at + 1;
    }
    return at;
}

std::size_t SkipSpaces(std::string_view text, std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    return at;
}

// If a secret key starts at `at`, returns the span of its value; otherwise an empty span.
std::pair<std::size_t, std::size_t> SecretValueAt(std::string_view text, std::size_t at, std::string_view key) {
    if (text.substr(at, key.size()) != key) return {0, 0};
    if (at > 0 && IsNameCharacter(text[at - 1])) return {0, 0};
    std::size_t pos = at + key.size();
    if (pos < text.size() && IsNameCharacter(text[pos])) return {0, 0};
    bool quoted = false;
    pos = SkipQuote(text, pos, quoted);
    pos = SkipSpaces(text, pos);
    if (pos >= text.size() || (text[pos] != ':' && text[pos] != '=')) return {0, 0};
    pos = SkipSpaces(text, pos + 1);
    std::size_t start = SkipQuote(text, pos, quoted);
    std::size_t end = start;
    if (quoted) {
        while (end < text.size() && text[end] != '"') {
            if (text[end] == '\\' && end + 1 < text.size() && text[end + 1] == '"') break;
            if (text[end] == '\\' && end + 1 < text.size()) ++end;
            ++end;
        }
    } else {
        while (end < text.size() && text[end] != '&' && text[end] != ',' && text[end] != '}' &&
               text[end] != ']' && !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
    }
    return {start, end};
}

}  // namespace

std::string MaskSecrets(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        for (std::string_view key : kSecretKeys) {
            auto [start, end] = SecretValueAt(text, i, key);
            if (end > start) {
                out.append(text.substr(copied, start - copied));
                out.append("***");
                copied = end;
                i = end - 1;
                break;
            }
        }
    }
    out.append(text.substr(copied));
    return out;
}

void Log::SetSinkForTesting(Sink sink) {
    std::lock_guard lock(SinkMutex());
    TestSink() = std::move(sink);
}

void Log::SetEnabled(bool enabled) { logEnabled = enabled; }
bool Log::Enabled() { return logEnabled; }

void Log::Write(LogLevel level, std::string_view text) {
    if (!logEnabled && level != LogLevel::Error) return;
    std::string masked = MaskSecrets(text);
    {
        std::lock_guard lock(SinkMutex());
        if (TestSink()) {
            TestSink()(level, masked);
            return;
        }
    }
    switch (level) {
        case LogLevel::Debug: Logger().debug(masked); break;
        case LogLevel::Info: Logger().info(masked); break;
        case LogLevel::Warning: Logger().warn(masked); break;
        case LogLevel::Error: Logger().error(masked); break;
    }
}

}  // namespace tolvani::engine
