/*
 * Derives each delay from the attempt count, caps it, spreads it and caps it again; with the
 * defaults the bases run 1, 2, 4, 5, 5 s.
 */
#include "net/ReconnectBackoff.h"

#include <algorithm>
#include <cmath>

namespace tolvani::net {

ReconnectBackoff::ReconnectBackoff(ReconnectOptions options, std::uint64_t seed)
    : options_(options), random_(seed != 0 ? seed : std::random_device{}()) {}

double ReconnectBackoff::NextDelay() {
    // The exponent stops at 60, so a long outage does not drive the power to infinity at ordinary
    // factors.
    double base = options_.initialDelaySeconds * std::pow(options_.factor, std::min(attempts_, 60));
    base = std::min(base, options_.maxDelaySeconds);
    ++attempts_;
    double spread = std::clamp(options_.randomisation, 0.0, 1.0);
    std::uniform_real_distribution<double> jitter(-spread, spread);
    double delay = base * (1.0 + jitter(random_));
    return std::clamp(delay, 0.0, options_.maxDelaySeconds);
}

}  // namespace tolvani::net
