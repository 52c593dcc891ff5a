/*
 * Checks that the catalog's name matching, which skips typo scoring where it cannot succeed, gives
 * the same answer as a slow reference that skips nothing. The reference is written out here and
 * compared with the real function twice: on a fixed table of names and queries, and on random
 * names with random edits. A last test pins down the alias deduction and the lookup of user
 * aliases. If the scoring rule itself changes, the reference has to change with it, or the
 * comparisons fail.
 */
#include "sources/apps/ApplicationNameMatch.h"

#include "core/text/Matcher.h"

#include "core/text/Graphemes.h"

#include <gtest/gtest.h>

#include <random>

namespace tavrin {
namespace {

// The plain rule: every name scored fully (match, else typo), best alias by
// value with the earliest winning ties, minus 30; the title wins ties.
std::optional<MatchScore> referenceScore(const PreparedSearchQuery& query, const std::string& title,
                                         const std::vector<std::string>& aliases) {
    // A typo score is tried only when the direct match finds nothing; the result is empty when
    // both fail.
    const auto score = [&](const std::string& name) {
        const SearchTextProfile profile = SearchTextProfile::forName(name);
        auto direct = matchScore(query, profile);
        return direct ? direct : typoMatchScore(query, profile);
    };
    std::optional<MatchScore> best;
    std::string bestAlias;
    for (const std::string& alias : aliases) {
        auto s = score(alias);
        // The strict comparison keeps the earlier of two equal aliases, which matters because the
        // alias's text ends up in the reason.
        if (s && (!best || s->value > best->value)) {
            best = s;
            bestAlias = alias;
        }
    }
    auto titleScore = score(title);
    // With no matching alias the title decides alone, and its score may be empty too.
    if (!best) return titleScore;
    const MatchScore alias = aliasMatchScore(bestAlias, *best);
    // The 30 are already taken off here. For "wechat" the title WeChat has 1000 and the alias
    // wechat 970, so the title is returned; on equal values it wins as well.
    if (!titleScore || alias.value > titleScore->value) return alias;
    return titleScore;
}

TEST(ApplicationNameMatch, SkippingHopelessTyposNeverChangesTheAnswer) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> names = {
        {"WeChat", {"微信", "wechat", "Messenger"}},
        {"Google Chrome", {"谷歌浏览器", "Chrome浏览器", "google-chrome"}},
        {"Visual Studio Code", {"code", "VS Code", "编辑器"}},
        {"计算器", {"Calculator", "calc"}},
        {"Files", {"访达", "Finder", "文件"}},
        {"Safari.app", {"Web", "浏览"}},
        {"Tool 12", {}},
    };
    const char* queries[] = {"wechat", "wechta", "微信", "微心", "weixin", "weixn", "wx", "chrome", "chorme", "gugeliulanqi",
                             "vsc", "vs cod", "code", "jisuanqi", "jsq", "calculater", "finder", "fnder", "访达",
                             "sfaari", "web", "tool 21", "t", "zzzz", "浏览器", "chrome浏览器", "jisuanqii", "jsuanqi",
                             "gugeliulanq", "weixni", "fangda", "wneijian", "文建", "计算机", "Calcluator", "studio cdoe"};
    // Every query meets every name, so many pairs are unrelated. The optionals are compared, which
    // means both sides must also agree when there is no match.
    for (const char* text : queries) {
        const PreparedSearchQuery query = PreparedSearchQuery::make(text);
        for (const auto& [title, aliases] : names) {
            EXPECT_EQ(nameMatchScore(query, SearchTextProfile::forName(title), aliases), referenceScore(query, title, aliases))
                << text << " / " << title;
        }
    }
}

// Mixed-script names and queries one to four character edits away from
// them, where the pre-check's bounds sit right at the typo limits.
TEST(ApplicationNameMatch, SkippingNeverChangesTheAnswerForNearMisses) {
    const std::vector<std::string> words = {"微信", "Studio", "编辑器", "Chat", "音乐", "Player", "2", "code", "计算器",
                                            "Mail", "日历", "Notes", "ab"};
    // The fixed seed repeats the same rounds on each run. Adding or removing a single draw changes
    // all the rounds after it.
    std::mt19937 random(11);
    const auto name = [&] {
        std::string text;
        // Joins one to three words without a separator, which is how the scripts get mixed inside
        // one name.
        for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n) text += words[random() % words.size()];
        return text;
    };
    for (int round = 0; round < 150; ++round) {
        const std::string title = name();
        std::vector<std::string> aliases;
        for (int n = static_cast<int>(random() % 4); n > 0; --n) aliases.push_back(name());
        // The empty() test comes first so that front() is not called on an empty list; in that
        // case no random number is drawn either.
        const std::string& source = aliases.empty() || random() % 2 ? title : aliases.front();
        std::vector<std::string_view> characters = graphemeClusters(source);
        // The clusters are views into the source name, so they are copied into strings that can be
        // swapped, erased and replaced. Working on clusters keeps a Chinese character whole when
        // it is moved or removed.
        std::vector<std::string> edited(characters.begin(), characters.end());
        // Stops early once a single character is left. This keeps the divisor below at 1 or more
        // and the query from becoming empty.
        for (int edits = 1 + static_cast<int>(random() % 4); edits > 0 && edited.size() > 1; --edits) {
            // At most the second-to-last position, so that at + 1 is valid for the swap. With 5
            // characters the draw gives 0 to 3.
            const std::size_t at = random() % (edited.size() - 1);
            switch (random() % 3) {
                case 0: std::swap(edited[at], edited[at + 1]); break;
                case 1: edited.erase(edited.begin() + static_cast<std::ptrdiff_t>(at)); break;
                default: edited[at] = words[random() % words.size()].substr(0, 1);
            }
        }
        std::string text;
        for (const std::string& character : edited) text += character;
        const PreparedSearchQuery query = PreparedSearchQuery::make(text);
        ASSERT_EQ(nameMatchScore(query, SearchTextProfile::forName(title), aliases), referenceScore(query, title, aliases))
            << text << " / " << title;
    }
}

TEST(ApplicationNameMatch, AliasScoresAndUserAliasLookup) {
    // The deduction is a flat 30 for both kinds of match: 1000 becomes 970 and 490 becomes 460.
    // Confidence is carried over, while the reason is reworded differently for a direct match and
    // for a typo.
    EXPECT_EQ(aliasMatchScore("微信", {1000, "名称完全匹配", SearchMatchConfidence::direct}),
              (MatchScore{970, "别名匹配：微信", SearchMatchConfidence::direct}));
    EXPECT_EQ(aliasMatchScore("微信", {490, "可能是名称拼写错误", SearchMatchConfidence::suggestion}),
              (MatchScore{460, "可能是别名输入错误：微信", SearchMatchConfidence::suggestion}));
    const auto key = [](std::string_view id) { return "hmac:" + std::string(id); };
    // 甲 is stored under the plain id and 乙 under the derived key, so the second lookup succeeds
    // only by way of the key function. An id found under neither form gives an empty list.
    const ApplicationAliasDictionary aliases = {{"app:a", {"甲"}}, {"hmac:app:b", {"乙"}}};
    EXPECT_EQ(userAliases("app:a", aliases, key), std::vector<std::string>{"甲"});
    EXPECT_EQ(userAliases("app:b", aliases, key), std::vector<std::string>{"乙"});
    EXPECT_TRUE(userAliases("app:c", aliases, key).empty());
}

}  // namespace
}  // namespace tavrin
