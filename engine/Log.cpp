/*
 * Takes a log line through three stages: Write drops everything but errors while the log is off, a
 * repeat limiter decides whether the line may go out, and Emit hands the masked text to the test
 * sink or to spdlog. The limiter and the sink each have their own mutex, and the two are not held
 * together, so slow output does not hold up the counting.
 */
#include "engine/Log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "tolvani/BuildSettings.h"

namespace tolvani::engine {
namespace {

// Atomic, so the switch can be flipped and read on different threads without a lock.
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
        // spdlog's default level is info, which would drop the debug lines.
        created->set_level(spdlog::level::debug);
        return created;
    }();
    return *logger;
}

// Lines that differ only in their numbers (an acknowledgement id, a count) share a pattern. Each
// pattern may write a few lines a second; the rest are counted and summed up in one line once the
// second is over, so that a peer repeating one fault thousands of times a second cannot stall
// the thread that logs it.
class RepeatLimiter {
public:
    static constexpr int kLinesPerPattern = 20;
    static constexpr std::size_t kMaxPatterns = 512;
    // Lines that agree in their first 48 characters, digits aside, count as one pattern.
    static constexpr std::size_t kPatternLength = 48;

    struct Summary {
        LogLevel level;
        std::string text;
    };

    // Returns whether the line may be written. The first call after a window has ended also hands
    // back that window's summaries, so they appear only when another line arrives. There is no
    // lock inside; the caller holds LimiterMutex.
    bool Admit(LogLevel level, std::string_view text, double now, std::vector<Summary>& summaries) {
        // A clock that runs backwards opens a new window as well, instead of stretching the old
        // one. The far-off initial windowStart_ makes the first call open one.
        if (now - windowStart_ >= 1.0 || now < windowStart_) {
            for (const auto& [key, pattern] : patterns_) {
                if (pattern.leftOut == 0) continue;
                // substr(1) drops the level digit that Key puts in front.
                summaries.push_back({pattern.level, std::to_string(pattern.leftOut) + " more lines like \"" + key.substr(1) +
                                                        "...\" were left out in the last second"});
            }
            patterns_.clear();
            windowStart_ = now;
        }
        std::string key = Key(level, text);
        auto it = patterns_.find(key);
        if (it == patterns_.end()) {
            // Past the limit of patterns, every new one shares a single allowance.
            if (patterns_.size() >= kMaxPatterns) key = Key(level, "(many different lines)");
            // try_emplace leaves an existing entry alone, so the shared pattern keeps its counts.
            // It exists once per level, so the map holds at most 512 + 4 patterns.
            it = patterns_.try_emplace(key, Pattern{level, 0, 0}).first;
        }
        // Of 50 equal lines in one window, 20 are written and the summary reports 30.
        if (it->second.written < kLinesPerPattern) {
            ++it->second.written;
            return true;
        }
        ++it->second.leftOut;
        return false;
    }

private:
    struct Pattern {
        LogLevel level;
        int written;
        long long leftOut;
    };

    // The level comes first, so equal text at two levels is counted apart, and a run of digits
    // becomes one '#': "ack 1234 of 56" at Info gives "1ack # of #".
    static std::string Key(LogLevel level, std::string_view text) {
        std::string key(1, static_cast<char>('0' + static_cast<int>(level)));
        for (char c : text.substr(0, kPatternLength)) {
            bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
            if (digit && key.size() > 1 && key.back() == '#') continue;
            key.push_back(digit ? '#' : c);
        }
        return key;
    }

    std::unordered_map<std::string, Pattern> patterns_;
    double windowStart_ = -1e9;
};

std::mutex& LimiterMutex() {
    static std::mutex mutex;
    return mutex;
}

RepeatLimiter& Limiter() {
    static RepeatLimiter limiter;
    return limiter;
}

std::function<double()>& LimiterClock() {
    static std::function<double()> clock;
    return clock;
}

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Emit(LogLevel level, const std::string& masked) {
    {
        std::lock_guard lock(SinkMutex());
        if (TestSink()) {
            // Runs with SinkMutex held, so a test sink must not log or replace itself.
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

}  // namespace

void Log::SetClockForTesting(std::function<double()> clock) {
    std::lock_guard lock(LimiterMutex());
    LimiterClock() = std::move(clock);
    // The old window start was read from another clock and cannot be compared with the new one.
    Limiter() = RepeatLimiter{};
}

void Log::SetSinkForTesting(Sink sink) {
    std::lock_guard lock(SinkMutex());
    TestSink() = std::move(sink);
}

void Log::SetEnabled(bool enabled) { logEnabled = enabled; }
bool Log::Enabled() { return logEnabled; }

void Log::Write(LogLevel level, std::string_view text) {
    // Lines dropped here take no lock and are not counted by the limiter.
    if (!logEnabled && level != LogLevel::Error) return;
    std::vector<RepeatLimiter::Summary> summaries;
    bool admitted;
    {
        std::lock_guard lock(LimiterMutex());
        // The test clock runs under LimiterMutex, so it must not log.
        double now = LimiterClock() ? LimiterClock()() : SteadySeconds();
        admitted = Limiter().Admit(level, text, now, summaries);
    }
    // Summaries quote the start of raw log text, so they need masking too. They go out before the
    // line that opened the new window.
    for (const auto& summary : summaries) Emit(summary.level, MaskSecrets(summary.text));
    if (admitted) Emit(level, MaskSecrets(text));
}

}  // namespace tolvani::engine
