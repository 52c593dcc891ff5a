// Cost of turning a result identifier into its persistence key: one HMAC
// (or one SHA-256 before the installation key is loaded) plus the hex text.

#include "core/stores/PersistenceKeys.h"
#include "core/secrets/SecretStoring.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace tavrin;

// A keyring that holds one installation key in memory.
class MemoryKeyring : public platform::SecretStoring {
public:
    // Entries are keyed by account alone, and the other string_view argument is ignored
    // throughout. The transparent std::less<> lets find and contains take a string_view without
    // building a std::string.
    std::map<std::string, std::string, std::less<>> items;
    std::expected<void, platform::SecretStoreError> save(std::string_view secret, std::string_view,
                                                         std::string_view account) override {
        items[std::string(account)] = std::string(secret);
        return {};
    }
    std::expected<std::optional<std::string>, platform::SecretStoreError> read(std::string_view,
                                                                               std::string_view account) override {
        auto it = items.find(account);
        // An absent account counts as a successful read with an empty optional, not as an error.
        if (it == items.end()) return std::optional<std::string>();
        return std::optional<std::string>(it->second);
    }
    std::expected<bool, platform::SecretStoreError> contains(std::string_view, std::string_view account) override {
        return items.contains(account);
    }
    std::expected<void, platform::SecretStoreError> remove(std::string_view, std::string_view account) override {
        items.erase(std::string(account));
        return {};
    }
};

// The count must stay a power of two, because the callers wrap their index with & 1023: call 1024
// gives 1024 & 1023 = 0 and starts over.
std::vector<std::string> identifiers() {
    std::vector<std::string> out;
    for (int i = 0; i < 1024; ++i) {
        out.push_back("file:///home/user/Documents/Projects/项目-" + std::to_string(i) + "/report-final.pdf");
    }
    return out;
}

// The key state outlives a single benchmark, so it is reset first, and each benchmark calls this
// before hashing. The keyring starts empty and is gone when the block ends.
void withKey(bool loaded) {
    resetPersistenceHMACKeyForTesting();
    if (loaded) {
        MemoryKeyring keyring;
        loadPersistenceHMACKey(keyring);
    }
}

void BM_HashedPersistenceKey(benchmark::State& state) {
    withKey(state.range(0) != 0);
    const auto ids = identifiers();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hashedPersistenceKey(ids[i++ & 1023]));
    }
    state.SetLabel(state.range(0) ? "hmac" : "sha256");
}
BENCHMARK(BM_HashedPersistenceKey)->Arg(1)->Arg(0);

void BM_PersistenceKeyCandidates(benchmark::State& state) {
    // Needed even though only one mode is measured: the Arg(0) run above leaves no key loaded.
    withKey(true);
    const auto ids = identifiers();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(persistenceKeyCandidates(ids[i++ & 1023]));
    }
}
BENCHMARK(BM_PersistenceKeyCandidates);

void BM_AlreadyHashedKey(benchmark::State& state) {
    withKey(true);
    // Hashed once, after the key is loaded and outside the loop, so the timed calls receive a
    // finished key instead of a clear identifier.
    const std::string key = hashedPersistenceKey("file:///home/user/a.txt");
    for (auto _ : state) {
        benchmark::DoNotOptimize(hashedPersistenceKey(key));
    }
}
BENCHMARK(BM_AlreadyHashedKey);

}  // namespace
