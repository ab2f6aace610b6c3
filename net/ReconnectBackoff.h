#pragma once
// Delays between reconnection attempts: exponential, capped, with jitter so that many clients
// dropped at once do not come back in step.

#include <cstdint>
#include <random>

namespace tolvani::net {

struct ReconnectOptions {
    double initialDelaySeconds = 1.0;
    double maxDelaySeconds = 5.0;
    double factor = 2.0;
    // Each delay is spread uniformly over +/- this fraction of itself, never beyond the maximum.
    double randomisation = 0.5;
};

class ReconnectBackoff {
public:
    explicit ReconnectBackoff(ReconnectOptions options = {}, std::uint64_t seed = 0);

    // The delay before the next attempt; each call counts one more failed attempt.
    double NextDelay();
    // After a successful connection the next drop starts again from the first delay.
    void Reset() { attempts_ = 0; }
    int Attempts() const { return attempts_; }
    const ReconnectOptions& Options() const { return options_; }

private:
    ReconnectOptions options_;
    int attempts_ = 0;
    std::mt19937_64 random_;
};

}  // namespace tolvani::net
