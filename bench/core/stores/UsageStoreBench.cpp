// Usage store start-up: decoding and migrating a usage file of 10k records,
// and the whole first load through the store (read, decode, migrate, and the
// rewrite that migration triggers), and encoding. Target: the first load of
// 10k records under 100 ms, so the start-up refresh never delays the first
// search.
//
// The file mixes the shapes a long-lived installation has: a quarter of the
// entries in clear (an old release), a tenth of those also under their hashed
// key (merged on load), the rest already hashed. An installation key is
// loaded, so clear identifiers cost one HMAC each.

#include <benchmark/benchmark.h>

#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "core/stores/PersistenceKeys.h"
#include "core/stores/UsageFileFormat.h"
#include "core/stores/UsageStore.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace {

using namespace tavrin;

// A keyring that accepts the one key the load creates.
class MemoryKeyring : public platform::SecretStoring {
public:
    std::expected<void, platform::SecretStoreError> save(std::string_view secret, std::string_view,
                                                         std::string_view) override {
        secret_ = secret;
        return {};
    }
    std::expected<std::optional<std::string>, platform::SecretStoreError> read(std::string_view,
                                                                              std::string_view) override {
        return secret_;
    }
    std::expected<bool, platform::SecretStoreError> contains(std::string_view, std::string_view) override {
        return secret_.has_value();
    }
    std::expected<void, platform::SecretStoreError> remove(std::string_view, std::string_view) override {
        secret_.reset();
        return {};
    }

private:
    std::optional<std::string> secret_;
};

void ensureKey() {
    static bool loaded = [] {
        MemoryKeyring keyring;
        return loadPersistenceHMACKey(keyring) != PersistenceKeyLoad::unavailable;
    }();
    (void)loaded;
}

Bytes usageFile(int records) {
    ensureKey();
    UsageRecords stored;
    const auto now = std::chrono::system_clock::now();
    for (int i = 0; i < records; ++i) {
        const std::string id = "file:/home/user/Documents/project-" + std::to_string(i / 50) + "/notes-" +
                               std::to_string(i) + ".md";
        const UsageRecord record{1 + i % 40, now - std::chrono::hours(i % 2000)};
        if (i % 4 == 0) {
            stored[id] = record;
            if (i % 40 == 0) stored[hashedPersistenceKey(id)] = record;
        } else {
            stored[hashedPersistenceKey(id)] = record;
        }
    }
    return encodeUsageFile(stored);
}

void BM_DecodeAndMigrateUsageFile(benchmark::State& state) {
    const Bytes file = usageFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto entries = decodeUsageFile(file);
        auto migrated = migrateUsageRecords(std::move(*entries));
        benchmark::DoNotOptimize(migrated.records.size());
    }
    state.SetLabel(std::to_string(file.size() / 1024) + " KiB");
}
BENCHMARK(BM_DecodeAndMigrateUsageFile)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_EncodeUsageFile(benchmark::State& state) {
    auto entries = decodeUsageFile(usageFile(static_cast<int>(state.range(0))));
    const auto records = migrateUsageRecords(std::move(*entries)).records;
    for (auto _ : state) benchmark::DoNotOptimize(encodeUsageFile(records).size());
}
BENCHMARK(BM_EncodeUsageFile)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_FirstLoadThroughTheStore(benchmark::State& state) {
    const Bytes file = usageFile(static_cast<int>(state.range(0)));
    std::string folder = (std::filesystem::temp_directory_path() / "lomantis-bench.XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::filesystem::path path = std::filesystem::path(folder) / "usage-v1.json";
    ManualExecutor executor;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                    static_cast<std::streamsize>(file.size()));
        state.ResumeTiming();
        UsageStore store(path, executor);
        std::int64_t count = 0;
        spawn(executor, [&]() -> Task<void> { count = co_await store.recordCount(); });
        executor.runUntilIdle();
        benchmark::DoNotOptimize(count);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_FirstLoadThroughTheStore)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
