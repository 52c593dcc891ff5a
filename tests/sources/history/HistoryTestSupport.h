#pragma once
// Helpers shared by the history tests: running a task to its end on a manual
// executor, and writing or reading sealed history files directly.

#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "core/async/Task.h"
#include "core/crypto/AesGcm.h"
#include "core/crypto/Base64.h"
#include "core/crypto/SymmetricKey.h"
#include "core/files/Files.h"
#include "sources/history/EncryptedHistoryFile.h"
#include "support/secrets/FakeSecretStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>

namespace tavrin::history_test {

using namespace std::chrono_literals;

// 2024-03-15 12:00:00 UTC: a fixed "now" for every test.
inline const HistoryTimePoint kNow = std::chrono::system_clock::from_time_t(1710504000);

template <class T>
Task<void> storeResult(Task<T> task, std::optional<T>* out) {
    *out = co_await std::move(task);
}

// Runs `task` on `executor` until nothing is left to run; the task's result.
template <class T>
T runToEnd(ManualExecutor& executor, Task<T> task) {
    std::optional<T> out;
    spawn(executor, storeResult(std::move(task), &out));
    executor.runUntilIdle();
    EXPECT_TRUE(out.has_value()) << "the task did not finish";
    return std::move(*out);
}

// Puts a fresh key for `account` into the fake and returns it.
inline SymmetricKey putKey(testing::FakeSecretStore& secrets, std::string_view account) {
    auto key = SymmetricKey::random();
    secrets.put(EncryptedHistoryFile::keychainService, account, base64Encode(key->bytes()));
    return *key;
}

// Seals `plaintext` under `key` into `path` as the stores would.
inline void writeSealedFile(const std::filesystem::path& path, const SymmetricKey& key, std::string_view plaintext) {
    auto sealed = sealAesGcm(key, {reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()});
    ASSERT_TRUE(sealed);
    ASSERT_TRUE(platform::writeFileAtomically(path, *sealed, 0600));
}

// Opens the file with the key the fake holds; the decoded JSON envelope.
inline nlohmann::json openSealedFile(const std::filesystem::path& path, const testing::FakeSecretStore& secrets,
                                     std::string_view account) {
    auto text = secrets.item(EncryptedHistoryFile::keychainService, account);
    if (!text) return nullptr;
    auto key = SymmetricKey::fromBytes(*base64Decode(*text));
    auto sealed = platform::readFile(path, 1u << 24);
    if (!sealed) return nullptr;
    auto plaintext = openAesGcm(*key, *sealed);
    if (!plaintext) return nullptr;
    return nlohmann::json::parse(plaintext->begin(), plaintext->end());
}

}  // namespace tavrin::history_test
