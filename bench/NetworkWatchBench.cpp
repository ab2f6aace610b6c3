// What the online board's network watch costs each frame: one read of the device's address
// (IPManager::GetIP, the system's interface list), as the watch makes it on every frame.

#include <benchmark/benchmark.h>

#include "services/IPManager.h"

namespace {

void BM_GetIPv6(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(tolvani::IPManager::GetIP(tolvani::ADDRESSFAM::IPv6));
}
BENCHMARK(BM_GetIPv6)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
