#pragma once
// Wall-clock timing of the benchmarks that poll at the game's frame pace: seconds since the first
// look, and the percentile of a sample by nearest rank (p = 0.5 the median, 1.0 the largest).

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace tolvani::bench {

inline double Seconds() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5))];
}

}  // namespace tolvani::bench
