// Cost of one GameDefaults getter call: a read of the SQLite settings store, a Base64 decode, an
// XOR pass and the check digest, every time (nothing is cached between calls).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "engine/SqliteKeyValueStore.h"
#include "services/GameDefaults.h"
#include "services/SecurePrefs.h"

namespace {

using tolvani::GameDefaults;

class ProfileOnDisk {
public:
    ProfileOnDisk() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvani-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) folder_ = pattern;
        store_ = std::make_unique<tolvani::engine::SqliteKeyValueStore>(folder_);
        tolvani::SecurePrefs::Attach(store_.get(), [] { return std::string("3f6c2b8e9a1d4c7f0b5e8a2d6c9f1e4b"); });
        GameDefaults::USERNAME("asha_r");
        GameDefaults::FULLNAME("अनन्या शर्मा");
        GameDefaults::AUTH_KEY(std::string(180, 'x'));
        GameDefaults::WALLET(1250.75f);
    }
    ~ProfileOnDisk() {
        tolvani::SecurePrefs::Attach(nullptr, {});
        store_.reset();
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }

private:
    std::filesystem::path folder_;
    std::unique_ptr<tolvani::engine::SqliteKeyValueStore> store_;
};

template <typename Read>
void MeasureGetter(benchmark::State& state, Read read) {
    ProfileOnDisk profile;
    for (auto _ : state) benchmark::DoNotOptimize(read());
}

void BM_USERNAME(benchmark::State& state) { MeasureGetter(state, [] { return GameDefaults::USERNAME(); }); }
void BM_FULLNAME_Devanagari(benchmark::State& state) { MeasureGetter(state, [] { return GameDefaults::FULLNAME(); }); }
void BM_AUTH_KEY_180_characters(benchmark::State& state) { MeasureGetter(state, [] { return GameDefaults::AUTH_KEY(); }); }
void BM_WALLET(benchmark::State& state) { MeasureGetter(state, [] { return GameDefaults::WALLET(); }); }
void BM_TOTALMATCH_absent(benchmark::State& state) { MeasureGetter(state, [] { return GameDefaults::TOTALMATCH(); }); }

// A setter for comparison: it writes and makes the change durable (an fsync) before returning.
void BM_USERNAME_setter(benchmark::State& state) {
    ProfileOnDisk profile;
    for (auto _ : state) GameDefaults::USERNAME("asha_r");
}

BENCHMARK(BM_USERNAME);
BENCHMARK(BM_FULLNAME_Devanagari);
BENCHMARK(BM_AUTH_KEY_180_characters);
BENCHMARK(BM_WALLET);
BENCHMARK(BM_TOTALMATCH_absent);
BENCHMARK(BM_USERNAME_setter);

}  // namespace

BENCHMARK_MAIN();
