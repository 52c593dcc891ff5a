/*
 * Checks how alias lists are cleaned, stored per application, matched against a query and repaired
 * at load. The store reads its value from the preferences when it is built, so a test plants a
 * value first and constructs the store afterwards; building a second store on the same preferences
 * plays a restart. Lists are normalized on the way in, kept in memory under hashed application
 * identifiers, and written back as JSON in data form.
 */
#include "core/stores/AliasStore.h"

#include "core/crypto/Base64.h"
#include "core/stores/StoreTestSupport.h"
#include "support/FakePreferences.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using Aliases = std::vector<std::string>;

class AliasStoreTest : public testing::PersistenceKeyFixture {
protected:
    // The stored value, decoded from its data form.
    nlohmann::json storedValue() const {
        // EXPECT does not end the helper, so a missing value returns a null JSON below; the
        // caller's comparison then fails instead of an empty optional being read.
        auto bytes = defaults.data(AliasStore::defaultsKey);
        EXPECT_TRUE(bytes.has_value());
        return bytes ? nlohmann::json::parse(stringOf(*bytes)) : nlohmann::json();
    }
    void storeValue(const nlohmann::json& value) {
        defaults.setData(AliasStore::defaultsKey, bytesOf(value.dump()));
        // Planting the value must not count: from here on writeCount shows only what the store
        // writes.
        defaults.writeCount = 0;
    }

    testing::FakePreferences defaults;
};

TEST(AliasNormalizationTest, CleansDeduplicatesSortsAndLimits) {
    const std::string eighty(80, 'a'), eightyOne(81, 'b');
    Aliases twentyFive;
    // 25 entries typed from "yy" down to "aa". The limit of 20 has to apply after sorting: "aa" to
    // "tt" stay, whereas cutting first would keep "yy" to "ff".
    for (char c = 'y'; c >= 'a'; --c) twentyFive.push_back(std::string(2, c));
    Aliases twentySmallest;
    for (char c = 'a'; c < 'a' + 20; ++c) twentySmallest.push_back(std::string(2, c));

    struct Case {
        Aliases typed, stored;
    };
    // Duplicates are found without regard to case, full-width forms or inner spaces, and the first
    // spelling typed is kept: "WX" wins over "wx", "微 信" over "微信". Full-width letters are stored
    // in their plain form, but case is not changed.
    const Case cases[] = {
        {{"WX", "wx", "Ｗｘ"}, {"WX"}},
        {{" 微 信\n", "微信"}, {"微 信"}},
        {{"\u3000ｐｓ\u3000", "  ", ""}, {"ps"}},
        {{"zeta", "Alpha", "beta"}, {"Alpha", "beta", "zeta"}},
        {{eighty, eightyOne}, {eighty}},
        {twentyFive, twentySmallest},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AliasStore::normalizedAliases(c.typed), c.stored) << ::testing::PrintToString(c.typed);
    }
    // Eighty characters, not bytes: 80 Han characters are 240 bytes.
    std::string han;
    for (int i = 0; i < 80; ++i) han += "汉";
    EXPECT_EQ(AliasStore::normalizedAliases({han}).size(), 1u);
    // With 81 characters the alias is dropped whole, not cut to 80.
    EXPECT_TRUE(AliasStore::normalizedAliases({han + "汉"}).empty());
}

TEST_F(AliasStoreTest, SetAliasesStoresUnderTheHashedKeyAndRemovesEmptyLists) {
    loadKey();
    const std::string app = "app:/Applications/WeChat.app";
    // An entry an older release wrote under the legacy key.
    storeValue({{legacyKey(app), {"old"}}});
    AliasStore store(defaults);
    EXPECT_EQ(store.aliases(app), Aliases{"old"});

    int changes = 0;
    auto subscription = store.aliasesByID.onDidChange([&] { ++changes; });
    store.setAliases({"wx", " 微信 "}, app);
    EXPECT_EQ(store.aliases(app), (Aliases{"wx", "微信"}));
    // The whole object is compared, so the entry under the legacy key must be gone and not just
    // hidden behind the hashed one.
    EXPECT_EQ(storedValue(), (nlohmann::json{{hashedPersistenceKey(app), {"wx", "微信"}}}));
    EXPECT_EQ(AliasStore(defaults).aliases(app), (Aliases{"wx", "微信"}));

    // Both texts normalize to nothing, which removes the application's entry instead of storing an
    // empty list.
    store.setAliases({" ", ""}, app);
    EXPECT_TRUE(store.aliasesByID.get().empty());
    EXPECT_EQ(storedValue(), nlohmann::json::object());
    EXPECT_EQ(store.totalAliasCount(), 0u);
    EXPECT_EQ(changes, 2);
}

TEST_F(AliasStoreTest, ConflictsNameOtherApplicationsAliases) {
    AliasStore store(defaults);
    store.setAliases({"PS", "图片"}, "app:/Apps/Photoshop.app");
    store.setAliases({"Ps"}, "app:/Apps/Preview.app");  // the store itself accepts a clash
    // The answer carries the other applications' spelling, not the typed one, and a single typed
    // alias can bring back several: "ps" meets both "PS" and "Ps".
    EXPECT_EQ(store.conflictingAliases({"ps", "x"}, "app:/Apps/Other.app"), (Aliases{"PS", "Ps"}));
    // An application never clashes with itself, so Photoshop's own "PS" is left out and only
    // Preview's "Ps" returns. The same holds for "图 片" on the next line.
    EXPECT_EQ(store.conflictingAliases({"ｐｓ"}, "app:/Apps/Photoshop.app"), Aliases{"Ps"});
    EXPECT_TRUE(store.conflictingAliases({"图 片"}, "app:/Apps/Photoshop.app").empty());
    EXPECT_TRUE(store.conflictingAliases({"  "}, "app:/Apps/Other.app").empty());
    EXPECT_EQ(store.totalAliasCount(), 3u);
}

TEST_F(AliasStoreTest, AliasMatchScoresBelowTheMatcherWithItsOwnReason) {
    AliasStore store(defaults);
    const std::string app = "app:/Apps/Photoshop.app";
    store.setAliases({"photoshop", "ps"}, app);

    // Case is ignored in the comparison, but the reason quotes the stored alias "ps", not the
    // query.
    auto exact = store.aliasMatch(app, "PS");
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->value, 970);
    EXPECT_EQ(exact->reason, "别名匹配：ps");
    EXPECT_EQ(exact->confidence, SearchMatchConfidence::direct);

    // "phtshp" is "photoshop" without its three o's. The test fixes only a band for such a guess,
    // 370 to 529, far below the 970 of an exact alias.
    auto guess = store.aliasMatch(app, "phtshp");
    ASSERT_TRUE(guess.has_value());
    EXPECT_LE(guess->value, 529);
    EXPECT_GE(guess->value, 370);
    EXPECT_EQ(guess->reason, "可能是别名输入错误：photoshop");
    EXPECT_EQ(guess->confidence, SearchMatchConfidence::suggestion);

    EXPECT_FALSE(store.aliasMatch(app, "zzz").has_value());
    EXPECT_FALSE(store.aliasMatch("app:/Apps/None.app", "ps").has_value());
}

TEST_F(AliasStoreTest, LoadMigratesClearKeysAndGivesSharedAliasesToTheFirstApplication) {
    // nlohmann::json keeps object keys sorted, so A.app stands first in the value although B.app
    // is listed first here. A.app keeps "Shared", B.app loses its "shared" and is left with "b2".
    storeValue({{"app:/Apps/B.app", {"shared", "b2"}}, {"app:/Apps/A.app", {"Shared", " a1 "}}});
    AliasStore store(defaults);
    EXPECT_EQ(store.aliases("app:/Apps/A.app"), (Aliases{"Shared", "a1"}));
    EXPECT_EQ(store.aliases("app:/Apps/B.app"), Aliases{"b2"});
    EXPECT_EQ(storedValue(), (nlohmann::json{{hashedPersistenceKey("app:/Apps/A.app"), {"Shared", "a1"}},
                                             {hashedPersistenceKey("app:/Apps/B.app"), {"b2"}}}));

    // A clean, hashed value is read without writing anything.
    defaults.writeCount = 0;
    AliasStore again(defaults);
    EXPECT_EQ(defaults.writeCount, 0);
    EXPECT_EQ(again.totalAliasCount(), 3u);
}

TEST_F(AliasStoreTest, PlainAndHashedEntriesOfOneApplicationMerge) {
    const std::string app = "app:/Apps/C.app";
    // The plain and the hashed key stand for the same application, so loading joins both lists,
    // sorts them and leaves one entry.
    storeValue({{app, {"c1", "dup"}}, {hashedPersistenceKey(app), {"c2"}}});
    AliasStore store(defaults);
    EXPECT_EQ(store.aliases(app), (Aliases{"c1", "c2", "dup"}));
    EXPECT_EQ(storedValue().size(), 1u);
}

TEST_F(AliasStoreTest, UndecodableValueIsKeptUntilItCanBeSetAside) {
    const std::string broken = base64Encode(bytesOf(R"({"app:/x": "not a list"})"));
    // Three kinds of damage: valid base64 around JSON of the wrong shape, text that is not base64,
    // and a value that is no text at all.
    for (const nlohmann::json& value : {nlohmann::json(broken), nlohmann::json("%%%"), nlohmann::json(42)}) {
        SCOPED_TRACE(value.dump());
        defaults.values.clear();
        defaults.setValue(AliasStore::defaultsKey, value);
        defaults.writeCount = 0;
        AliasStore store(defaults);
        EXPECT_TRUE(store.aliasesByID.get().empty());
        EXPECT_EQ(defaults.writeCount, 0) << "nothing is written at start-up";

        // The first change needs the place of the damaged value. That value must turn up unaltered
        // under brokenValueKey, while the normal key holds only the new list.
        store.setAliases({"x"}, "app:/x");
        EXPECT_EQ(defaults.values.at(std::string(AliasStore::brokenValueKey)), value);
        EXPECT_EQ(storedValue(), (nlohmann::json{{hashedPersistenceKey("app:/x"), {"x"}}}));
    }
}

}  // namespace
}  // namespace tavrin
