#include "core/i18n/AppLocalization.h"
#include "core/i18n/PlaceholderFormat.h"

#include "support/FakePreferences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace tavrin {
namespace {

// A small English table: a few sentences, a few pieces, and one translation
// that reorders its pieces.
std::shared_ptr<const StringTable> fixtureTable() {
    return std::make_shared<const StringTable>(std::map<std::string, std::string, std::less<>>{
        {"%@ · 需要辅助功能权限", "%@ · Needs accessibility permission"},
        {"%@ · 将用默认浏览器打开", "%@ · Opens in your browser"},
        {"%@ · 当前菜单命令不可用。", "%@ · This menu command isn't available right now."},
        {"本机动作", "Local action"},
        {"%@ · 自选位置", "%@ · Chosen location"},
        {"名称前缀匹配", "Name starts with your search"},
        {"用%@搜索“%@”", "Search %@ for “%@”"},
        {"系统设置%@ · 本机", "Settings%@ · Local"},
        {"快捷键已更新为 %@。", "Shortcut changed to %@."},
        {"已绑定：%@ · %@ · %@", "Linked: %@ / %@ / %@"},
        {"已加密保存 %@ 个来源；%@ 个来源未更新。", "%2$@ not updated, %1$@ saved."},
        {"本机 AI 已理解：文件名含“%@” · %@", "Understood: file name has “%1$@” · %2$@"},
        {"本机 AI 已理解：%@", "Understood: %@"},
        {"名称含「%@」", "Name contains “%@”"},
        {"位置「%@」", "In “%@”"},
        {"修改时间「%@」", "Modified %@"},
        {"今天", "today"},
        {"邮件", "Mail"},
        {"报告", "report"},
        {"打开设置", "Open Settings"},
        {"已固定", "Pinned"},
        {"本机", "Local"},
        {"书签标题：%@", "Bookmark title: %@"},
        {"网站快捷方式 · 输入阶段不联网", "Website shortcut · offline while you type"},
        {"文件", "Files"},
        {"结果种类|文件", "File"},
    });
}

struct Case {
    const char* text;
    const char* english;
};

const Case compositeCases[] = {
    // The piece is inserted unchanged, whatever it holds.
    {"快捷键已更新为 ⌥Space。", "Shortcut changed to ⌥Space."},
    {"快捷键已更新为 %@%%。", "Shortcut changed to %@%%."},
    // A title before the permission note is translated; one before the browser note is not.
    {"邮件 · 需要辅助功能权限", "Mail · Needs accessibility permission"},
    {"邮件 · 将用默认浏览器打开", "邮件 · Opens in your browser"},
    // A composed piece is translated as a composed text.
    {"邮件 · 需要辅助功能权限 · 当前菜单命令不可用。",
     "Mail · Needs accessibility permission · This menu command isn't available right now."},
    {"本机动作", "Local action"},
    // A match found in a chosen folder: both the match and the place are translated.
    {"名称前缀匹配 · 自选位置", "Name starts with your search · Chosen location"},
    {"用百度搜索“天气”", "Search 百度 for “天气”"},
    {"用百度搜索“搜索“天气”", "Search 百度 for “搜索“天气”"},
    // An engine holding "搜索", or an empty engine or query, is not a search sentence.
    {"用搜索引擎搜索“天气”", "用搜索引擎搜索“天气”"},
    {"用搜索“天气”", "用搜索“天气”"},
    {"用百度搜索“”", "用百度搜索“”"},
    {"已绑定：甲 · 乙 · 丙", "Linked: 甲 / 乙 / 丙"},
    {"已绑定：甲 · 乙", "已绑定：甲 · 乙"},
    {"已绑定：甲 · 乙 · 丙 · 丁", "已绑定：甲 · 乙 · 丙 · 丁"},
    // The fixed parts alone give an empty piece.
    {"系统设置 · 本机", "Settings · Local"},
    {"已加密保存 3 个来源；1 个来源未更新。", "1 not updated, 3 saved."},
    {"本机 AI 已理解：名称含「报告」 · 修改时间「今天」", "Understood: Name contains “报告” · Modified today"},
    {"本机 AI 已理解：文件名含“报告” · 修改时间「今天」 · 位置「下载」",
     "Understood: file name has “报告” · Modified today · In “下载”"},
    // A sentence whose format the table lacks stays Chinese with its piece.
    {"别名匹配：邮件", "别名匹配：邮件"},
    // Texts no entry recognises are translated whole.
    {"打开设置", "Open Settings"},
    {"未知的句子", "未知的句子"},
    {"", ""},
};

class ComposedMessages : public ::testing::Test {
protected:
    testing::FakePreferences defaults;
    AppLocalization localization{defaults, fixtureTable(), [](std::string_view) { return std::nullopt; }};
};

TEST_F(ComposedMessages, EnglishTranslatesTheSentenceAndKeepsThePieces) {
    localization.setLanguage(AppLanguage::en);
    for (const auto& c : compositeCases) {
        EXPECT_EQ(localization.localizedComposite(c.text), c.english) << c.text;
    }
}

TEST_F(ComposedMessages, ChineseReturnsEveryTextUnchanged) {
    localization.setLanguage(AppLanguage::zhHans);
    for (const auto& c : compositeCases) {
        EXPECT_EQ(localization.localizedComposite(c.text), c.text);
        EXPECT_EQ(localization.localizedSegments(c.text), c.text);
    }
}

TEST_F(ComposedMessages, SegmentsAreTranslatedOneByOne) {
    localization.setLanguage(AppLanguage::en);
    const Case cases[] = {
        {"名称含「报告」 · 修改时间「今天」", "Name contains “报告” · Modified today"},
        {"邮件 ·  · 位置「下载」", "Mail ·  · In “下载”"},
        {"文件标签「红色」", "文件标签「红色」"},
        {" · ", " · "},
        {"报告", "report"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(localization.localizedSegments(c.text), c.english) << c.text;
    }
}

// A row's reason is parts joined by " · ", each its own text or sentence
// (a pin or a source's note after the match); a sentence written for the
// joined form is read whole, and a text the table has whole stays whole.
TEST_F(ComposedMessages, JoinedPartsAreTranslatedPartByPart) {
    const Case cases[] = {
        {"名称前缀匹配 · 已固定", "Name starts with your search · Pinned"},
        {"书签标题：名称前缀匹配 · 本机", "Bookmark title: Name starts with your search · Local"},
        {"系统设置名称前缀匹配 · 本机 · 已固定", "SettingsName starts with your search · Local · Pinned"},
        {"名称前缀匹配 · 自选位置 · 已固定", "Name starts with your search · Chosen location · Pinned"},
        {"网站快捷方式 · 输入阶段不联网", "Website shortcut · offline while you type"},
        {"名称前缀匹配", "Name starts with your search"},
        {"名称前缀匹配 · 未知", "Name starts with your search · 未知"},
    };
    localization.setLanguage(AppLanguage::en);
    for (const auto& c : cases) EXPECT_EQ(localization.localizedJoined(c.text), c.english) << c.text;
    localization.setLanguage(AppLanguage::zhHans);
    for (const auto& c : cases) EXPECT_EQ(localization.localizedJoined(c.text), c.text);
}

// A word that names one thing reads in the context's own entry ("File"),
// apart from its entry alone ("Files", a tab); a context without its own
// entry falls back to the word's.
TEST_F(ComposedMessages, AWordInContextHasItsOwnEntry) {
    localization.setLanguage(AppLanguage::en);
    EXPECT_EQ(localization.localizedInContext("结果种类", "文件"), "File");
    EXPECT_EQ(localization.localizedInContext("其他", "文件"), "Files");
    EXPECT_EQ(localization.localizedInContext("结果种类", "报告"), "report");
    localization.setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(localization.localizedInContext("结果种类", "文件"), "文件");
}

TEST(ComposedMessagePatterns, EveryFormatHasItsPiecesAndNoDuplicates) {
    std::set<std::string_view> formats;
    for (const auto& pattern : composedMessagePatterns()) {
        if (pattern.rule == ComposedMessagePattern::Rule::exactTexts) {
            EXPECT_EQ(pattern.exactTexts.size(), 3u);
            continue;
        }
        const auto pieces = requiredArgumentCount(pattern.format);
        EXPECT_GE(pieces, 1u) << pattern.format;
        EXPECT_LE(pieces, pattern.rule == ComposedMessagePattern::Rule::threeSegments ? 3u : 2u) << pattern.format;
        EXPECT_TRUE(formats.insert(pattern.format).second) << pattern.format;
    }
    EXPECT_EQ(composedMessagePatterns().size(), 121u);
}

// The installed English table must translate every sentence the palette
// composes, with the same number of pieces, and load without problems.
TEST(ComposedMessagePatterns, InstalledEnglishTableCoversEveryFormat) {
    const auto loaded = StringTable::loadFolder(std::filesystem::path(TAVRIN_RESOURCE_DIR) / "i18n" / "en");
    for (const auto& problem : loaded.problems) ADD_FAILURE() << problem;
    auto expectTranslated = [&](const ComposedMessagePattern& pattern) {
        if (pattern.rule == ComposedMessagePattern::Rule::exactTexts) {
            for (auto text : pattern.exactTexts) EXPECT_TRUE(loaded.table.find(text)) << text;
            return;
        }
        const std::string* english = loaded.table.find(pattern.format);
        ASSERT_TRUE(english) << pattern.format;
        EXPECT_EQ(requiredArgumentCount(*english), requiredArgumentCount(pattern.format)) << *english;
    };
    for (const auto& pattern : composedMessagePatterns()) expectTranslated(pattern);
    for (const auto& pattern : conditionSegmentPatterns()) expectTranslated(pattern);
}

}  // namespace
}  // namespace tavrin
