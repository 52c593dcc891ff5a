/*
 * Drives KeychainStore over an in-memory engine and checks the text layer it adds on top of raw
 * bytes. Text saved through the store lands as bytes in the engine's map, and a read turns those
 * bytes back into a string or into a decode error. Each test keeps its own shared pointer to the
 * engine beside the store, so it can plant foreign bytes or script a failure behind the store and
 * then look at what the store reports.
 */
#include "core/secrets/KeychainStore.h"

#include "core/secrets/SecretStatus.h"

#include <gtest/gtest.h>

#include <map>

namespace tavrin {
namespace {

using ReadResult = std::expected<std::optional<std::string>, platform::SecretStoreError>;

using platform::KeychainStoreError;
using platform::SecretStoreError;
namespace status = platform::secret_status;

// Raw bytes per item, and one scripted failure.
class BytesEngine : public platform::SecretEngine {
public:
    // Keyed by the pair (s, a) in parameter order. Tests also write here directly, to plant bytes
    // that never passed through save.
    std::map<std::pair<std::string, std::string>, Bytes> items;
    // While set, each of the four calls returns it before touching items. It stays until a test
    // assigns another, so one assignment covers several calls in a row.
    std::optional<KeychainStoreError> failure;

    std::expected<void, KeychainStoreError> store(std::string_view s, std::string_view a,
                                                  std::span<const std::uint8_t> secret) override {
        if (failure) return std::unexpected(*failure);
        items[{std::string(s), std::string(a)}] = Bytes(secret.begin(), secret.end());
        return {};
    }
    std::expected<std::optional<Bytes>, KeychainStoreError> lookup(std::string_view s, std::string_view a) override {
        if (failure) return std::unexpected(*failure);
        auto it = items.find({std::string(s), std::string(a)});
        // An absent item is a success that holds an empty optional; only a scripted failure gives
        // an error.
        if (it == items.end()) return std::optional<Bytes>();
        return std::optional<Bytes>(it->second);
    }
    std::expected<bool, KeychainStoreError> exists(std::string_view s, std::string_view a) override {
        if (failure) return std::unexpected(*failure);
        return items.contains({std::string(s), std::string(a)});
    }
    std::expected<void, KeychainStoreError> erase(std::string_view s, std::string_view a) override {
        if (failure) return std::unexpected(*failure);
        items.erase({std::string(s), std::string(a)});
        return {};
    }
};

TEST(KeychainStore, KeepsUtf8TextAndRefusesAnythingElse) {
    auto engine = std::make_shared<BytesEngine>();
    KeychainStore store(engine);
    ASSERT_TRUE(store.save("密钥 key", "svc", "acc"));
    EXPECT_EQ(store.read("svc", "acc"), ReadResult("密钥 key"));
    EXPECT_EQ(store.contains("svc", "acc"), true);

    // In turn: a byte UTF-8 never uses, an overlong form of '/', the surrogate U+D800, a
    // three-byte sequence cut after two bytes, and U+110000, one past the last code point.
    const char* invalid[] = {"\xff", "\xc0\xaf", "\xed\xa0\x80", "\xe4\xbd", "\xf4\x90\x80\x80"};
    for (const char* text : invalid) {
        auto saved = store.save(text, "svc", "other");
        ASSERT_FALSE(saved) << text;
        EXPECT_EQ(saved.error(), SecretStoreError(KeychainStoreError::invalidData()));

        // Written by something else: reads as undecodable data, not as a missing item.
        engine->items[{"svc", "foreign"}] = bytesOf(text);
        auto read = store.read("svc", "foreign");
        ASSERT_FALSE(read) << text;
        EXPECT_EQ(read.error(), SecretStoreError(KeychainStoreError::unexpectedStatus(status::kDecode)));
    }
    // None of the five refused saves may leave bytes behind.
    EXPECT_FALSE(engine->items.contains({"svc", "other"}));
}

TEST(KeychainStore, MissingItemsAreNoFailureAndErrorsPassThrough) {
    auto engine = std::make_shared<BytesEngine>();
    KeychainStore store(engine);
    EXPECT_EQ(store.read("svc", "none"), ReadResult(std::nullopt));
    EXPECT_EQ(store.contains("svc", "none"), false);
    EXPECT_TRUE(store.remove("svc", "none"));

    engine->failure = KeychainStoreError::unexpectedStatus(status::kItemNotFound);
    EXPECT_TRUE(store.remove("svc", "none"));  // an engine reporting "not found" on delete

    engine->failure = KeychainStoreError::unexpectedStatus(status::kInteractionNotAllowed);
    // Built from the engine's own failure, so the checks below require all four calls to hand the
    // status on unchanged, unlike "not found" on remove.
    const SecretStoreError expected(*engine->failure);
    EXPECT_EQ(store.read("svc", "x").error(), expected);
    EXPECT_EQ(store.contains("svc", "x").error(), expected);
    EXPECT_EQ(store.remove("svc", "x").error(), expected);
    EXPECT_EQ(store.save("v", "svc", "x").error(), expected);
}

}  // namespace
}  // namespace tavrin
