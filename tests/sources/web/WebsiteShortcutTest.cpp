/*
 * Checks how a website shortcut is built, compared and stored as JSON. User input goes through
 * make, which validates it, cleans the title, aliases and address, and returns either a shortcut
 * or an error with a code. The built-in list is checked against the same general shape, and the
 * JSON tests show which members reading insists on.
 */
#include "sources/web/WebsiteShortcut.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tavrin {
namespace {

using Code = WebsiteShortcutError::Code;

// Repeats whole pieces, so a count of 80 with "网" means 80 characters although it takes 240 bytes
// in UTF-8.
std::string repeated(std::string_view piece, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += piece;
    return out;
}

// The number at the end makes each alias a different name: a count of 3 gives alias0, alias1 and
// alias2.
std::set<std::string> distinctAliases(std::size_t count) {
    std::set<std::string> aliases;
    for (std::size_t i = 0; i < count; ++i) aliases.insert("alias" + std::to_string(i));
    return aliases;
}

struct MakeRow {
    const char* label;
    std::string title;
    std::set<std::string> aliases;
    std::string address;
    std::optional<Code> error;  // nothing: accepted
};

// Each row breaks one rule or sits right at a limit, so the expected code shows which check
// stopped it.
TEST(WebsiteShortcut, ValidationChecksRunInOrder) {
    const std::string ok = "https://example.com/";
    // The title counts towards the limit of 20 names: 19 aliases and "T" make 20, while 20 aliases
    // and "T" make 21. "ALIAS0" has the same key as "alias0", so that row stays at 20. The long
    // address has 20 + 2029 = 2049 characters, one too many. In the address rows, {query} may
    // appear once, inside a query value, and never together with a fragment.
    const MakeRow rows[] = {
        {"blank title", " \u3000 ", {}, ok, Code::missingTitle},
        {"80 Chinese characters", repeated("网", 80), {}, ok, std::nullopt},
        {"81 characters", repeated("网", 81), {}, ok, Code::titleTooLong},
        {"blank alias ignored", "T", {"  ", "\n"}, ok, std::nullopt},
        {"81-character alias", "T", {repeated("a", 81)}, ok, Code::aliasTooLong},
        {"19 aliases and a title", "T", distinctAliases(19), ok, std::nullopt},
        {"20 aliases and a new title", "T", distinctAliases(20), ok, Code::tooManyAliases},
        {"20 aliases, title shares a key", "ALIAS0", distinctAliases(20), ok, std::nullopt},
        {"address over 2048 characters", "T", {}, "https://example.com/" + repeated("a", 2029), Code::invalidURL},
        {"plain http", "T", {}, "http://example.com/", Code::requiresHTTPS},
        {"no scheme", "T", {}, "example.com", Code::requiresHTTPS},
        {"upper-case scheme", "T", {}, "HTTPS://example.com/", std::nullopt},
        {"user", "T", {}, "https://me@example.com/", Code::credentialsNotAllowed},
        {"user and password", "T", {}, "https://me:pw@example.com/", Code::credentialsNotAllowed},
        {"placeholder twice", "T", {}, "https://example.com/s?q={query}&p={query}", Code::invalidTemplate},
        {"placeholder and fragment", "T", {}, "https://example.com/s?q={query}#top", Code::invalidTemplate},
        {"other braces", "T", {}, "https://example.com/{q}", Code::invalidTemplate},
        {"plain address with fragment", "T", {}, "https://example.com/#top", Code::invalidTemplate},
        {"placeholder in path", "T", {}, "https://example.com/s/{query}", Code::placeholderMustBeQueryValue},
        {"placeholder as name", "T", {}, "https://example.com/s?{query}=1", Code::placeholderMustBeQueryValue},
        {"placeholder amid value", "T", {}, "https://example.com/s?q=site%20{query}", std::nullopt},
    };
    for (const MakeRow& row : rows) {
        const auto made = WebsiteShortcut::make("", row.title, row.aliases, row.address);
        if (row.error) {
            ASSERT_FALSE(made) << row.label;
            EXPECT_EQ(made.error().code, *row.error) << row.label;
        } else {
            // describe reads the error only when the check fails, which is when there is one.
            EXPECT_TRUE(made) << row.label << ": " << describe(made.error());
        }
    }
}

// The home address is the template with {query} taken out, so "find?q={query}" opens as "find?q=".
// Title and address are trimmed, and the title itself becomes an alias even when none was given.
TEST(WebsiteShortcut, SearchAddressOpensWithoutTheTerm) {
    const auto made = WebsiteShortcut::make("custom:A", "  Docs ", {}, " https://docs.example.com/find?q={query} ");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->id, "custom:A");
    EXPECT_EQ(made->title, "Docs");
    EXPECT_EQ(made->url.text(), "https://docs.example.com/find?q=");
    EXPECT_EQ(made->urlTemplate, "https://docs.example.com/find?q={query}");
    EXPECT_FALSE(made->isBuiltIn);
    EXPECT_EQ(made->aliases, std::set<std::string>{"Docs"});

    // An id without the custom: prefix is replaced by a generated one, so a user's shortcut cannot
    // take the id of a built-in.
    const auto plain = WebsiteShortcut::make("bilibili", "Home", {}, "https://home.example.com/");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->urlTemplate);
    EXPECT_TRUE(plain->id.starts_with("custom:"));
    EXPECT_NE(plain->id, "custom:");
}

TEST(WebsiteShortcut, OneSpellingSurvivesPerNameKey) {
    const auto made = WebsiteShortcut::make("", "GitHub", {"GitHub", "github", "ＧｉｔＨｕｂ", " 代码　托管 ", "代码托管"},
                                            "https://code.example.com/");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->aliases, (std::set<std::string>{"github", "代码 托管"}));
}

TEST(WebsiteShortcut, BuiltInsKeepTheirOrderAndRules) {
    const auto& builtIns = WebsiteShortcut::builtIns();
    // Other tests pick built-ins by position, so a new or moved entry changes what they refer to.
    const std::vector<std::string> ids = {"bilibili", "youtube", "x",  "github", "zhihu",    "xiaohongshu",
                                          "weibo",    "taobao",  "jd", "douban", "wikipedia"};
    ASSERT_EQ(builtIns.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const WebsiteShortcut& shortcut = builtIns[i];
        EXPECT_EQ(shortcut.id, ids[i]);
        EXPECT_TRUE(shortcut.isBuiltIn);
        EXPECT_TRUE(shortcut.aliases.contains(shortcut.title)) << shortcut.id;
        EXPECT_EQ(shortcut.url.scheme(), "https");
        EXPECT_EQ(shortcut.url.percentEncodedPath(), "/");
        ASSERT_TRUE(shortcut.urlTemplate);
        const auto search = shortcut.searchURL("word");
        ASSERT_TRUE(search) << shortcut.id;
        EXPECT_EQ(search->scheme(), "https");
        // A search must lead somewhere other than the home page, either to another host or to a
        // path below the root.
        const bool separateSearchHost = search->host() != shortcut.url.host();
        EXPECT_TRUE(separateSearchHost || search->percentEncodedPath() != "/") << shortcut.id;
    }
    EXPECT_TRUE(builtIns[0].aliases.contains("B 站"));
    EXPECT_TRUE(builtIns[0].aliases.contains("b 站"));
}

// The aliases are a std::set, which sorts them, so both objects hold the same sequence.
TEST(WebsiteShortcut, EqualityIgnoresTheOrderAliasesWereWrittenIn) {
    const auto a = WebsiteShortcut::make("custom:1", "T", {"one", "two"}, "https://e.com/");
    const auto b = WebsiteShortcut::make("custom:1", "T", {"two", "one"}, "https://e.com/");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
}

TEST(WebsiteShortcut, JsonRoundTripAndStrictMembers) {
    const auto made = WebsiteShortcut::make("custom:1", "T", {"x1"}, "https://e.com/");
    ASSERT_TRUE(made);
    nlohmann::json object = made->toJson();
    EXPECT_FALSE(object.contains("urlTemplate"));
    EXPECT_EQ(WebsiteShortcut::fromJson(object), *made);

    // Unknown members are ignored on reading, so a file with additional members still loads.
    object["unknown"] = true;
    EXPECT_EQ(WebsiteShortcut::fromJson(object), *made);

    // Each of these is required. Only urlTemplate may be absent, as it is for a plain address.
    for (const char* key : {"id", "title", "aliases", "url", "isBuiltIn"}) {
        nlohmann::json missing = made->toJson();
        missing.erase(key);
        EXPECT_FALSE(WebsiteShortcut::fromJson(missing)) << key;
    }
    nlohmann::json badUrl = made->toJson();
    badUrl["url"] = "not a url";
    EXPECT_FALSE(WebsiteShortcut::fromJson(badUrl));
    nlohmann::json badAlias = made->toJson();
    // This makes a JSON array of a string and a number. One alias of the wrong type rejects the
    // whole object instead of being skipped.
    badAlias["aliases"] = {"ok", 3};
    EXPECT_FALSE(WebsiteShortcut::fromJson(badAlias));
}

// Only the clash message contains a name. For a missing title the name stays empty and the text is
// fixed.
TEST(WebsiteShortcutError, DescribesTheClashingName) {
    EXPECT_EQ(describe(WebsiteShortcutError::duplicateAlias("知乎")), "“知乎”已经被另一个快捷网站使用。");
    EXPECT_EQ(describe(WebsiteShortcutError{Code::missingTitle, {}}), "请输入网站名称。");
}

}  // namespace
}  // namespace tavrin
