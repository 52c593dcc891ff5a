#pragma once
// Helpers shared by the tests of the learning stores: the process-wide
// installation key, and whole-file reads and writes on a temporary folder.

#include "core/stores/PersistenceKeys.h"
#include "support/secrets/FakeSecretStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tavrin::testing {

// Starts each test without an installation key; loadKey() gives it one.
class PersistenceKeyFixture : public ::testing::Test {
protected:
    void SetUp() override { resetPersistenceHMACKeyForTesting(); }
    void TearDown() override { resetPersistenceHMACKeyForTesting(); }

    void loadKey() {
        FakeSecretStore keyring;
        ASSERT_NE(loadPersistenceHMACKey(keyring), PersistenceKeyLoad::unavailable);
    }
    static std::string legacyKey(std::string_view id) { return persistenceKeyCandidates(id).back(); }
};

inline std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeText(const std::filesystem::path& file, std::string_view text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A folder standing where "<file>.broken" would go makes keeping a broken
// file aside fail, even for root.
inline void blockBrokenCopy(const std::filesystem::path& file) {
    auto blocker = file;
    blocker += ".broken";
    std::filesystem::create_directories(blocker / "occupied");
}

}  // namespace tavrin::testing
