/*
 * Checks how a stored language choice, the locale environment and an English table decide the
 * language and the text that come out. Each object under test is built from a fake preference
 * store, a small table and a reader over a fixed map, so the real process environment plays no
 * part. Tests that depend on a stored choice put it into the fake before building the object.
 */
#include "core/i18n/AppLocalization.h"

#include "support/FakePreferences.h"

#include <gtest/gtest.h>

#include <map>

namespace tavrin {
namespace {

using Environment = std::map<std::string, std::string, std::less<>>;

// The map is moved into the returned closure, so the reader owns its data. A missing name gives
// nullopt, while a variable set to "" comes back as an empty string; the locale cases below use
// both.
EnvironmentReader readerOf(Environment environment) {
    return [environment = std::move(environment)](std::string_view name) -> std::optional<std::string> {
        // The transparent comparator std::less<> lets find take the string_view directly, without
        // building a std::string first.
        const auto it = environment.find(name);
        if (it == environment.end()) return std::nullopt;
        return it->second;
    };
}

std::shared_ptr<const StringTable> tableOf(std::map<std::string, std::string, std::less<>> entries) {
    return std::make_shared<const StringTable>(std::move(entries));
}

TEST(AppLanguage, StoredTextsAreExactAndCaseSensitive) {
    for (AppLanguage language : allAppLanguages) {
        // The round trip covers each listed language, so one whose text is not parsed back to it
        // fails here.
        EXPECT_EQ(appLanguageFromString(toString(language)), language);
    }
    for (const char* text : {"", "EN", "zh-hans", "zh_Hans", "fr", "System"}) {
        EXPECT_FALSE(appLanguageFromString(text)) << text;
    }
}

TEST(AppLocalization, ReadsTheStoredChoiceWithoutWritingBack) {
    struct Case {
        // nullopt leaves the key out of the store, which is different from storing an unusable
        // value such as "fr" or the number 5.
        std::optional<nlohmann::json> stored;
        AppLanguage expected;
    };
    const Case cases[] = {
        {std::nullopt, AppLanguage::system},
        {"system", AppLanguage::system},
        {"zh-Hans", AppLanguage::zhHans},
        {"en", AppLanguage::en},
        {"fr", AppLanguage::system},
        {5, AppLanguage::system},
    };
    for (const auto& c : cases) {
        testing::FakePreferences defaults;
        if (c.stored) defaults.values["appLanguage"] = *c.stored;
        AppLocalization localization(defaults, tableOf({}), readerOf({}));
        EXPECT_EQ(localization.language(), c.expected) << (c.stored ? c.stored->dump() : "missing");
        // The system choice stays system here too; resolvedLocale is what turns it into a concrete
        // locale.
        EXPECT_EQ(localization.resolvedLanguage(), c.expected);
        // An unusable value such as "fr" falls back to system in memory but is not replaced in the
        // store.
        EXPECT_EQ(defaults.writeCount, 0);
    }
}

TEST(AppLocalization, SystemLanguageFollowsTheLocaleEnvironment) {
    struct Case {
        Environment environment;
        const char* locale;
    };
    // Chinese is the fallback, and English needs the exact language code: "en_GB" and "EN" give
    // "en", but "english" gives "zh-Hans", so a plain prefix test would be wrong.
    const Case cases[] = {
        {{}, "zh-Hans"},
        {{{"LANG", "en_US.UTF-8"}}, "en"},
        {{{"LANG", "en_GB"}}, "en"},
        {{{"LANG", "EN"}}, "en"},
        {{{"LANG", "en"}}, "en"},
        {{{"LANG", "english"}}, "zh-Hans"},
        {{{"LANG", "zh_TW.UTF-8"}}, "zh-Hans"},
        {{{"LANG", "ja_JP.UTF-8"}}, "zh-Hans"},
        {{{"LANG", "de_DE@euro"}}, "zh-Hans"},
        {{{"LANG", "C.UTF-8"}}, "zh-Hans"},
        {{{"LANG", "POSIX"}}, "zh-Hans"},
        // LANGUAGE comes first; its first non-empty entry decides.
        {{{"LANGUAGE", "en_GB:zh_CN"}, {"LANG", "zh_CN.UTF-8"}}, "en"},
        {{{"LANGUAGE", "zh_CN:en"}, {"LANG", "en_US.UTF-8"}}, "zh-Hans"},
        {{{"LANGUAGE", ":en_US"}}, "en"},
        {{{"LANGUAGE", ""}, {"LANG", "en_US.UTF-8"}}, "en"},
        {{{"LANGUAGE", "en"}, {"LC_ALL", "C"}}, "en"},
        // Then the first locale variable that is set, as the C library reads them.
        {{{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, "zh-Hans"},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", "en_GB.UTF-8@euro"}, {"LANG", "de_DE"}}, "en"},
        {{{"LC_MESSAGES", "fr_FR"}, {"LANG", "en_US"}}, "zh-Hans"},
    };
    for (const auto& c : cases) {
        testing::FakePreferences defaults;
        AppLocalization localization(defaults, tableOf({}), readerOf(c.environment));
        std::string description;
        for (const auto& [name, value] : c.environment) description += name + "=" + value + " ";
        EXPECT_EQ(localization.resolvedLocale(), c.locale) << description;
    }
}

TEST(AppLocalization, AnExplicitChoiceIgnoresTheEnvironment) {
    testing::FakePreferences defaults;
    defaults.values["appLanguage"] = "zh-Hans";
    // The environment points the other way in both halves, so reading it by mistake would change
    // the result.
    AppLocalization chinese(defaults, tableOf({}), readerOf({{"LANG", "en_US.UTF-8"}}));
    EXPECT_EQ(chinese.resolvedLocale(), "zh-Hans");
    defaults.values["appLanguage"] = "en";
    AppLocalization english(defaults, tableOf({}), readerOf({{"LANG", "zh_CN.UTF-8"}}));
    EXPECT_EQ(english.resolvedLocale(), "en");
}

TEST(AppLocalization, SettingTheLanguageNotifiesThenStores) {
    testing::FakePreferences defaults;
    // "fr" reads as system, so the stored text and the language in effect differ. Setting system
    // below must compare with the language in effect, otherwise it would overwrite "fr".
    defaults.values["appLanguage"] = "fr";
    AppLocalization localization(defaults, tableOf({}), readerOf({}));
    std::vector<AppLanguage> seen;
    // The callback reads the object itself, so the new language must be in place before listeners
    // run.
    auto subscription = localization.onLanguageChange([&] {
        seen.push_back(localization.language());
        EXPECT_EQ(localization.resolvedLanguage(), localization.language());
    });

    localization.setLanguage(AppLanguage::system);  // already chosen: nothing happens
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(defaults.writeCount, 0);
    EXPECT_EQ(defaults.values["appLanguage"], "fr");

    localization.setLanguage(AppLanguage::en);
    EXPECT_EQ(seen, std::vector{AppLanguage::en});
    EXPECT_EQ(defaults.values["appLanguage"], "en");
    EXPECT_EQ(localization.resolvedLocale(), "en");

    // Resetting the handle ends the subscription: the next change is still stored, but seen keeps
    // its single entry.
    subscription.reset();
    localization.setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(defaults.values["appLanguage"], "zh-Hans");
    EXPECT_EQ(defaults.writeCount, 2);
}

TEST(AppLocalization, LocalizedLooksUpEnglishOnlyInEnglishMode) {
    testing::FakePreferences defaults;
    // With no stored choice and an empty environment the locale is "zh-Hans", so the first lookup
    // returns the source text although the table has a translation.
    AppLocalization localization(defaults, tableOf({{"取消", "Cancel"}}), readerOf({}));
    EXPECT_EQ(localization.localized("取消"), "取消");
    localization.setLanguage(AppLanguage::en);
    EXPECT_EQ(localization.localized("取消"), "Cancel");
    // A text without an entry comes back as it was given.
    EXPECT_EQ(localization.localized("没有译文"), "没有译文");
    EXPECT_EQ(localization.localized(""), "");
}

}  // namespace
}  // namespace tavrin
