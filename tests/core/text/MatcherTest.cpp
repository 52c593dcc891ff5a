#include "core/text/Matcher.h"

#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include <cctype>

#include "core/text/Graphemes.h"
#include "core/text/PathExtension.h"
#include "core/text/PhoneticKeys.h"
#include "core/text/SearchFolding.h"

namespace tavrin {
namespace {

using Confidence = SearchMatchConfidence;

struct MatchCase {
    std::string_view name;
    std::string_view query;
    std::optional<int> value;  // nothing: no match
    std::string_view reason = {};
    Confidence confidence = Confidence::direct;
};

std::string describe(const std::optional<MatchScore>& score) {
    if (!score) return "no match";
    std::ostringstream out;
    out << score->value << " " << score->reason << " " << toString(score->confidence);
    return out.str();
}

void expectMatches(const MatchCase& c, const std::optional<MatchScore>& actual) {
    const std::optional<MatchScore> expected =
        c.value ? std::optional<MatchScore>(MatchScore{*c.value, std::string(c.reason), c.confidence}) : std::nullopt;
    EXPECT_TRUE(actual == expected) << "name \"" << c.name << "\", query \"" << c.query << "\": got " << describe(actual)
                                << ", want " << describe(expected);
}

const MatchCase kMatchCases[] = {
    // Empty query or empty name.
    {"Report.PDF", "", std::nullopt},
    {"", "report", std::nullopt},
    // The stem is compared too, insensitive to case, accents and width.
    {"Report.PDF", "report", 1000, "名称完全匹配"},
    {"Report.PDF", "ＲＥＰＯＲＴ", 1000, "名称完全匹配"},
    {"Résumé.pages", "resume", 1000, "名称完全匹配"},
    {"Report.PDF", "report.pdf", 1000, "名称完全匹配"},
    // One file name through every step.
    {"Quarterly Sales Report.xlsx", "quarterly", 900, "名称前缀匹配"},
    {"Quarterly Sales Report.xlsx", "report", 800, "名称包含关键词"},
    {"Quarterly Sales Report.xlsx", "quarterlysales", 710, "名称前缀匹配"},
    {"Quarterly Sales Report.xlsx", "salesreport", 680, "名称包含关键词"},
    {"Quarterly Sales Report.xlsx", "quarterlysalesreport", 750, "名称完全匹配"},
    {"Quarterly Sales Report.xlsx", "qsr", 700, "拼音首字母完全匹配"},
    {"Quarterly Sales Report.xlsx", "qs", 650, "拼音首字母匹配"},
    {"Quarterly Sales Report.xlsx", "qsrp", 545, "字符顺序近似", Confidence::suggestion},
    // Chinese names typed as pinyin, initials or other characters of the same reading.
    {"高德地图.app", "ditu", 680, "拼音包含匹配"},
    {"高德地图.app", "gaode", 710, "拼音匹配"},
    {"高德地图.app", "gaodeditu", 750, "拼音完全匹配"},
    {"高德地图.app", "gddt", 700, "拼音首字母完全匹配"},
    {"高德地图.app", "gd", 650, "拼音首字母匹配"},
    {"高德地图.app", "地图", 800, "名称包含关键词"},
    {"高德地图.app", "高得地图", 750, "拼音完全匹配"},
    {"招商银行.app", "yinhang", 680, "拼音包含匹配"},
    {"招商银行.app", "zsyh", 700, "拼音首字母完全匹配"},
    {"项目计划.docx", "xiangmu", 710, "拼音匹配"},
    // Polyphonic characters read as the word reads them.
    {"重置网络设置", "chongzhi", 710, "拼音匹配"},
    {"屏幕分辨率", "fenbianlu", 680, "拼音包含匹配"},
    // Pinyin containment beats initials although it scores less.
    {"ab cd", "bc", 680, "名称包含关键词"},
    {"Vue 教程", "vuejiao", 710, "拼音匹配"},
    // A single Chinese character not in the name: no pinyin, no walk.
    {"高德地图", "京", std::nullopt},
    {"高德地图", "高", 900, "名称前缀匹配"},
    // A Chinese query never walks an ASCII stem.
    {"Maps.app", "地图", std::nullopt},
    // Letters in order, over bytes and over characters.
    {"Safari.app", "safri", 559, "字符顺序近似", Confidence::suggestion},
    {"Safari.app", "sfaari", std::nullopt},
    {"Safari.app", "s", 900, "名称前缀匹配"},
    {"Safari.app", "x", std::nullopt},
    {"高德地图", "高图", 558, "字符顺序近似", Confidence::suggestion},
    {"a文c.txt", "ac", 559, "字符顺序近似", Confidence::suggestion},
    {"a\xCC\x81" "bc.txt", "zz", std::nullopt},
    {"a" "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxb",
     "ab", 400, "字符顺序近似", Confidence::suggestion},  // a gap of 160 or more scores the floor
    // Invalid UTF-8 names match through their lossy copy.
    {"CAF\xC9 Menu.txt", "caf", 900, "名称前缀匹配"},
    {"CAF\xC9 Menu.txt", "menu", 800, "名称包含关键词"},
};

TEST(MatchScore, Table) {
    for (const auto& c : kMatchCases) {
        expectMatches(c, matchScore(PreparedSearchQuery::make(c.query), SearchTextProfile::forName(c.name)));
    }
}

// A caller keeping its best rows asks only for verdicts worth at least its
// worst row: every name and query of the table, at every boundary between
// the steps' values, gets the full verdict when it is worth that much and
// nothing better than it is worth otherwise.
TEST(MatchVerdict, AtLeastAValueKeepsEveryVerdictWorthIt) {
    const int bounds[] = {0, 400, 401, 545, 559, 560, 561, 650, 651, 680, 681, 700, 701, 710, 711, 750, 751, 800, 801,
                          900, 901, 1000, 1001};
    std::size_t kept = 0;
    for (const auto& named : kMatchCases) {
        const SearchTextProfile profile = SearchTextProfile::forName(named.name);
        // A profile whose title does not begin with its stem, too.
        const SearchTextProfile apart(profile.fullTitle(), profile.pinyinFull(), profile.pinyinFull(),
                                      profile.pinyinInitials());
        for (const auto& asked : kMatchCases) {
            const PreparedSearchQuery query = PreparedSearchQuery::make(asked.query);
            for (const SearchTextProfile* tested : {&profile, &apart}) {
                const auto full = matchVerdict(query, tested->view());
                for (const int atLeast : bounds) {
                    const auto bounded = matchVerdict(query, tested->view(), atLeast);
                    const std::string context = "name \"" + std::string(named.name) + "\", query \"" +
                                                std::string(asked.query) + "\", at least " + std::to_string(atLeast);
                    if (full && full->value >= atLeast) {
                        ASSERT_TRUE(bounded.has_value()) << context;
                        EXPECT_EQ(bounded->value, full->value) << context;
                        EXPECT_STREQ(bounded->reason, full->reason) << context;
                        EXPECT_EQ(bounded->confidence, full->confidence) << context;
                        ++kept;
                    } else if (bounded) {
                        EXPECT_TRUE(full.has_value() && bounded->value == full->value) << context;
                    }
                }
            }
        }
    }
    EXPECT_GT(kept, 500u);
}

const MatchCase kTypoCases[] = {
    {"Safari.app", "sfaari", 490, "可能是名称拼写错误", Confidence::suggestion},
    {"Safari.app", "safary", 490, "可能是名称拼写错误", Confidence::suggestion},
    {"Photoshop.app", "photohsop", 490, "可能是名称拼写错误", Confidence::suggestion},
    {"Calculator.app", "clacualtor", 460, "可能是名称拼写错误", Confidence::suggestion},
    {"Safari.app", "safari", std::nullopt},   // distance 0 is no typo
    {"Safari.app", "s", std::nullopt},        // one character: no typo test at all
    {"Safari.app", "zzzzzz", std::nullopt},
    // Pinyin typos: 8 query characters are too far from 4 name characters,
    // but "gaodedtu" is one edit from "gaodeditu".
    {"高德地图", "gaodedtu", 470, "可能是拼音输入错误", Confidence::suggestion},
    {"高德地图", "高得地图", 490, "可能是名称拼写错误", Confidence::suggestion},
    // A query whose key has 3 bytes or fewer gets no pinyin typo.
    {"地图", "dtu", std::nullopt},
};

TEST(TypoMatchScore, Table) {
    for (const auto& c : kTypoCases) {
        expectMatches(c, typoMatchScore(PreparedSearchQuery::make(c.query), SearchTextProfile::forName(c.name)));
    }
}

// Plain reference implementations of both scores, written from the scoring
// rules with no sketches, no shared searches and no cached characters; the
// matcher's fast paths must give exactly their answers.
template <class Sequence>
int fullTableDistance(const Sequence& a, const Sequence& b) {
    const std::size_t n = a.size(), m = b.size();
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1, 0));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i >= 2 && j >= 2 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[n][m];
}

template <class Unit>
long referenceGap(const std::vector<Unit>& query, const std::vector<Unit>& target) {
    std::size_t next = 0;
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] == query[next] && ++next == query.size()) return static_cast<long>(i + 1 - query.size());
    }
    return -1;
}

std::optional<MatchScore> referenceMatchScore(const PreparedSearchQuery& query, const SearchTextProfile& profile) {
    const std::string q = query.foldedUTF8;
    const std::string title(profile.fullTitle()), stem(profile.stem()), pinyin(profile.pinyinFull());
    const std::string initials(profile.pinyinInitials()), qp = query.pinyinFullUTF8;
    const auto contains = [](const std::string& x, const std::string& y) {
        return !y.empty() && x.find(y) != std::string::npos;
    };
    const auto direct = [](int value, const char* reason) { return MatchScore{value, reason, Confidence::direct}; };
    if (q.empty() || title.empty()) return std::nullopt;
    if (title == q || stem == q) return direct(1000, "名称完全匹配");
    if (title.starts_with(q) || stem.starts_with(q)) return direct(900, "名称前缀匹配");
    if (contains(title, q) || contains(stem, q)) return direct(800, "名称包含关键词");
    // The title's Latin letters and digits, each other non-ASCII character a
    // break: an ASCII query found among them is the name read without spaces.
    std::string letters;
    for (const char c : title) {
        if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) letters.push_back(c);
        else if (static_cast<unsigned char>(c) >= 0x80) letters.push_back('\x01');
    }
    const bool latin = query.isASCII && contains(letters, q);
    if ((query.isASCII || query.characterCount >= 2) && !qp.empty()) {
        if (pinyin == qp) return direct(750, latin ? "名称完全匹配" : "拼音完全匹配");
        if (pinyin.starts_with(qp)) return direct(710, latin ? "名称前缀匹配" : "拼音匹配");
        if (contains(pinyin, qp)) return direct(680, latin ? "名称包含关键词" : "拼音包含匹配");
    }
    if (query.isASCII && initials == q) return direct(700, "拼音首字母完全匹配");
    if (query.isASCII && initials.starts_with(q)) return direct(650, "拼音首字母匹配");
    long gap = -1;
    if (query.isASCII && profile.stemIsASCII()) {
        if (q.size() < 2) return std::nullopt;
        gap = referenceGap(std::vector<char>(q.begin(), q.end()), std::vector<char>(stem.begin(), stem.end()));
    } else if (!profile.stemIsASCII() && query.characterCount >= 2) {
        gap = referenceGap(graphemeClusters(query.folded), graphemeClusters(stem));
    }
    if (gap < 0) return std::nullopt;
    return MatchScore{static_cast<int>(std::max(400L, 560 - gap)), "字符顺序近似", Confidence::suggestion};
}

std::optional<MatchScore> referenceTypoMatchScore(const PreparedSearchQuery& query, const SearchTextProfile& profile) {
    const auto difference = [](std::size_t a, std::size_t b) { return a > b ? a - b : b - a; };
    const std::size_t count = query.characterCount;
    if (count < 2) return std::nullopt;
    const int nameLimit = count <= 4 ? 1 : count <= 8 ? 2 : 3;
    const auto stem = graphemeClusters(profile.stem());
    if (difference(count, stem.size()) <= static_cast<std::size_t>(nameLimit)) {
        const int d = fullTableDistance(graphemeClusters(query.folded), stem);
        if (d > 0 && d <= nameLimit) return MatchScore{std::max(430, 520 - 30 * d), "可能是名称拼写错误", Confidence::suggestion};
    }
    const std::string& qp = query.pinyinFullUTF8;
    const std::string pinyin(profile.pinyinFull());
    if (qp.size() <= 3) return std::nullopt;
    const int pinyinLimit = qp.size() <= 8 ? 1 : qp.size() <= 15 ? 2 : 3;
    if (difference(qp.size(), pinyin.size()) > static_cast<std::size_t>(pinyinLimit)) return std::nullopt;
    const int d = fullTableDistance(qp, pinyin);
    if (d > 0 && d <= pinyinLimit) return MatchScore{std::max(420, 500 - 30 * d), "可能是拼音输入错误", Confidence::suggestion};
    return std::nullopt;
}

// Names and queries from a small vocabulary of scripts, marks, widths, line
// breaks, invalid bytes and extensions, so that every step and both walk
// forms are reached, plus queries cut from the names and their keys and
// queries with one edit.
TEST(MatchScore, AgreesWithThePlainRulesOverManyNames) {
    const std::vector<std::string> words = {
        "report", "Safari", "calc", "Résumé", "café", "ab", "cd", "rep", "x", "2024", " ", "_", "高德", "地图", "招商",
        "银行", "项目", "计划", "重庆", "音乐", "了解", "カメラ", "e\xCC\x81", "\r\n", "ＡＢＣ", "\xC9", "👍🏽", "q"};
    const std::vector<std::string> extensions = {"", "", ".txt", ".app", ".tar.gz"};
    std::mt19937 random(7);
    const auto pick = [&](const std::vector<std::string>& list) { return list[random() % list.size()]; };
    const auto phrase = [&](int most) {
        std::string text;
        for (int n = 1 + static_cast<int>(random() % most); n > 0; --n) text += pick(words);
        return text;
    };

    std::vector<SearchTextProfile> profiles;
    std::vector<std::string> queryTexts;
    for (int i = 0; i < 150; ++i) {
        const std::string name = phrase(4) + pick(extensions);
        profiles.push_back(SearchTextProfile::forName(name));
        const SearchTextProfile& profile = profiles.back();
        const auto cut = [&](std::string_view text) {
            if (text.empty()) return std::string();
            const std::size_t from = random() % text.size();
            return std::string(text.substr(from, 1 + random() % (text.size() - from)));
        };
        queryTexts.push_back(cut(profile.stem()));
        queryTexts.push_back(cut(profile.pinyinFull()));
        queryTexts.push_back(std::string(profile.pinyinInitials().substr(0, random() % 4)));
        std::string edited(profile.stem());
        if (edited.size() > 2) {
            const std::size_t at = random() % (edited.size() - 1);
            if (random() % 2) std::swap(edited[at], edited[at + 1]); else edited.erase(at, 1);
        }
        queryTexts.push_back(edited);
        if (i % 3 == 0) {
            // A title that does not begin with its stem (only the field-wise
            // constructor makes one).
            profiles.emplace_back(profile.fullTitle(), cut(profile.pinyinFull()), profile.pinyinFull(),
                                  profile.pinyinInitials());
        }
    }
    for (int i = 0; i < 40; ++i) queryTexts.push_back(phrase(2));

    std::size_t matched = 0, typos = 0;
    for (const std::string& text : queryTexts) {
        const PreparedSearchQuery query = PreparedSearchQuery::make(text);
        for (const SearchTextProfile& profile : profiles) {
            const auto score = matchScore(query, profile);
            ASSERT_EQ(score, referenceMatchScore(query, profile))
                << "query \"" << text << "\", name \"" << profile.fullTitle() << "\" stem \"" << profile.stem()
                << "\": got " << describe(score);
            const auto typo = typoMatchScore(query, profile);
            ASSERT_EQ(typo, referenceTypoMatchScore(query, profile))
                << "query \"" << text << "\", name \"" << profile.fullTitle() << "\": got " << describe(typo);
            matched += score.has_value();
            typos += typo.has_value();
            // Asked for at least a value, the matcher keeps every verdict
            // worth it (its searches and walks are cut short by the bound).
            for (const int atLeast : {401, 545, 552, 559, 651, 681, 701, 711, 751, 801}) {
                const auto bounded = matchVerdict(query, profile.view(), atLeast);
                if (score && score->value >= atLeast) {
                    ASSERT_TRUE(bounded && bounded->score() == *score)
                        << "query \"" << text << "\", name \"" << profile.fullTitle() << "\", at least " << atLeast;
                } else if (bounded) {
                    ASSERT_TRUE(score && bounded->score() == *score)
                        << "query \"" << text << "\", name \"" << profile.fullTitle() << "\", at least " << atLeast;
                }
            }
        }
    }
    // The vocabulary must reach the scoring steps, not only misses.
    EXPECT_GT(matched, 2000u);
    EXPECT_GT(typos, 100u);
}

TEST(SearchTextProfile, SharesBytesWhenTheTitleBeginsWithTheStem) {
    const SearchTextProfile file = SearchTextProfile::forName("Report.PDF");
    EXPECT_EQ(file.textualUTF8(), "report.pdf");
    EXPECT_EQ(file.stemRange(), (ByteRange{0, 6}));
    EXPECT_EQ(file.fullTitleRange(), (ByteRange{0, 10}));
    EXPECT_EQ(file.phoneticUTF8(), "reportr");
    EXPECT_EQ(file.pinyinEnd(), 6);
    EXPECT_TRUE(file.stemIsASCII());

    const SearchTextProfile apart("title", "stem", "stem", "s");
    EXPECT_EQ(apart.textualUTF8(), "stemtitle");
    EXPECT_EQ(apart.stemRange(), (ByteRange{0, 4}));
    EXPECT_EQ(apart.fullTitleRange(), (ByteRange{4, 9}));
    EXPECT_EQ(apart.stem(), "stem");

    const SearchTextProfile chinese = SearchTextProfile::forName("项目计划.docx");
    EXPECT_FALSE(chinese.stemIsASCII());
    EXPECT_EQ(chinese.pinyinFull(), "xiangmujihua");
    EXPECT_EQ(chinese.pinyinInitials(), "xmjh");
}

// forName takes shortcuts by the kind of name (ASCII, byte-for-byte folds,
// table folds, the reading table); each must keep what the plain rules make
// of the name: the fold through all of ICU's steps, the stem without its
// extension, the stem's keys, and its characters counted by the break rules.
TEST(SearchTextProfile, ForNameKeepsWhatThePlainRulesMakeOfEveryKindOfName) {
    const std::vector<std::string> names = {
        "",
        "report.txt",
        "Quarterly REPORT 2024.PDF",
        "/home/ana/Documents/budget draft.tar.gz",
        "line\r\nbreak.txt",
        "tab\tname",
        "Résumé Crème brûlée.docx",
        "Straße ＡＢＣ１.md",
        "项目计划 v2.xlsx",
        "Mixed项目Name.TXT",
        "カメラ 写真.jpg",
        "😀 party 🎉.png",
        "e\xCC\x81te",
        "bad \xFF\xFE name\xC3.txt",
        "tail.\xE9t\xE9",
        std::string("nul\0byte", 8),
        std::string(70'000, 'A') + ".log",
    };
    for (const std::string& name : names) {
        const std::string title = searchFoldByRules(name);
        const std::string stem = searchFoldByRules(removingPathExtension(name));
        const PhoneticKeys keys = phoneticKeys(stem);
        ASSERT_TRUE(keys.otherReadings.empty()) << name;
        const SearchTextProfile expected(title, stem, keys.full, keys.initials);
        const SearchTextProfile profile = SearchTextProfile::forName(name);
        EXPECT_EQ(profile, expected) << name;
        EXPECT_EQ(profile.stemIsASCII(), expected.stemIsASCII()) << name;
        const std::size_t characters = graphemeClusters(profile.stem()).size();
        EXPECT_EQ(profile.stemCharacterCount(), characters) << name;
        const SearchTextProfileView view = SearchTextProfile::viewForName(name);
        EXPECT_EQ(view.fullTitle, profile.fullTitle()) << name;
        EXPECT_EQ(view.stem, profile.stem()) << name;
        EXPECT_EQ(view.pinyinFull, profile.pinyinFull()) << name;
        EXPECT_EQ(view.pinyinInitials, profile.pinyinInitials()) << name;
        EXPECT_EQ(view.stemCharacterCount, characters) << name;
        EXPECT_EQ(view.stemIsASCII, profile.stemIsASCII()) << name;
    }
}

TEST(SearchTextProfile, EqualityAndHashFollowTheFields) {
    const auto a = SearchTextProfile::forName("Report.PDF");
    EXPECT_EQ(a, SearchTextProfile::forName("REPORT.pdf"));
    EXPECT_EQ(std::hash<SearchTextProfile>{}(a), std::hash<SearchTextProfile>{}(SearchTextProfile::forName("report.pdf")));
    EXPECT_NE(a, SearchTextProfile::forName("Report"));
    EXPECT_NE(SearchTextProfile("ab", "a", "", ""), SearchTextProfile("ab", "a", "a", ""));
}

TEST(PreparedSearchQuery, MakeFillsEveryField) {
    const auto query = PreparedSearchQuery::make("高德ＭＡＰ");
    EXPECT_EQ(query, PreparedSearchQuery("高德map", "高德map", "gaodemap", 5, false));
    EXPECT_EQ(std::hash<PreparedSearchQuery>{}(query),
              std::hash<PreparedSearchQuery>{}(PreparedSearchQuery("高德map", "高德map", "gaodemap", 5, false)));
    EXPECT_EQ(PreparedSearchQuery::make("e\xCC\x81t\xC3\xA9").characterCount, 3u);
}

TEST(SearchMatchConfidence, TextFormIsTheCaseName) {
    for (auto confidence : {Confidence::direct, Confidence::suggestion}) {
        EXPECT_EQ(searchMatchConfidenceFromString(toString(confidence)), confidence);
    }
    EXPECT_EQ(searchMatchConfidenceFromString("Direct"), std::nullopt);
}

}  // namespace
}  // namespace tavrin
