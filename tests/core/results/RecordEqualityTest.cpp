/*
 * Checks equality and hashing of the three record types behind search: result rows, local actions
 * and indexed items. Each test starts from a known value, changes one thing, and expects both the
 * comparison and the hash to notice. Equal values built separately, or copied, must compare equal,
 * and for rows and actions the hashes must agree too, as hashed containers require.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/results/IndexedItem.h"
#include "core/results/LocalSearchAction.h"
#include "core/results/SearchResultItem.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// The text must parse: the optional is dereferenced without a check, so pass only well-formed
// literals.
Url url(std::string_view text) {
    return *Url::parse(text);
}

// Returns a new row on every call, so two calls give equal but separate objects, and a test can
// alter one freely.
SearchResultItem baseRow() {
    return SearchResultItem{
        .id = "file:/home/u/a.txt",
        .title = "a.txt",
        .subtitle = "/home/u",
        .kind = SearchResultKind::file,
        .reason = "名称前缀匹配",
        .url = url("file:///home/u/a.txt"),
        .score = 900,
        .confidence = SearchMatchConfidence::direct,
        .contentModificationDate = std::chrono::system_clock::time_point(1000s),
        .lastUsedDate = std::nullopt,
        .isPinned = false,
        .action = OpenPathAction{url("file:///home/u/a.txt")},
        .actionSystemImage = "doc",
        .isActionExecutable = true,
        .actionFailureReason = std::nullopt,
    };
}

// Every field takes part in equality and in the hash: changing any one of
// them alone gives a different row.
TEST(SearchResultItemEquality, EveryFieldCounts) {
    // Each change must move its field away from the value in baseRow, or the test fails for the
    // wrong reason. A field added to the row needs an entry here. Some entries test presence: a
    // last-used date at the epoch is still different from no date. "action case" keeps the URL and
    // switches only the type of action.
    const std::pair<const char*, std::function<void(SearchResultItem&)>> changes[] = {
        {"id", [](auto& r) { r.id = "file:/home/u/b.txt"; }},
        {"title", [](auto& r) { r.title = "b.txt"; }},
        {"subtitle", [](auto& r) { r.subtitle = "/home"; }},
        {"kind", [](auto& r) { r.kind = SearchResultKind::folder; }},
        {"reason", [](auto& r) { r.reason = "名称包含关键词"; }},
        {"url absent", [](auto& r) { r.url.reset(); }},
        {"url", [](auto& r) { r.url = url("file:///home/u/b.txt"); }},
        {"score", [](auto& r) { r.score = 901; }},
        {"confidence", [](auto& r) { r.confidence = SearchMatchConfidence::suggestion; }},
        {"modification date",
         [](auto& r) { r.contentModificationDate = std::chrono::system_clock::time_point(1001s); }},
        {"last used", [](auto& r) { r.lastUsedDate = std::chrono::system_clock::time_point(0s); }},
        {"pinned", [](auto& r) { r.isPinned = true; }},
        {"action absent", [](auto& r) { r.action.reset(); }},
        {"action case", [](auto& r) { r.action = OpenURLAction{url("file:///home/u/a.txt")}; }},
        {"symbol", [](auto& r) { r.actionSystemImage = "folder"; }},
        {"executable", [](auto& r) { r.isActionExecutable = false; }},
        {"failure reason", [](auto& r) { r.actionFailureReason = "当前不可执行"; }},
    };
    const SearchResultItem base = baseRow();
    const auto hash = std::hash<SearchResultItem>{};
    EXPECT_EQ(base, baseRow());
    // Equal rows must hash alike, or a hashed container could not find a row by an equal copy.
    EXPECT_EQ(hash(base), hash(baseRow()));
    for (const auto& [label, change] : changes) {
        SCOPED_TRACE(label);
        // Starts again from the base, so each comparison sees one change only.
        SearchResultItem other = baseRow();
        change(other);
        EXPECT_NE(other, base);
        EXPECT_NE(hash(other), hash(base));
    }
}

TEST(LocalSearchActionEquality, CaseAndPayloadBothCount) {
    const Uuid snippet = *Uuid::fromString("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    // The first pair holds the same URL in two action types, so the type itself must count. The
    // two menu pairs change one part each: first the number, 101 against 102, then the path.
    // {"文件", "新建"} and {"文件新建"} join to the same text, so the boundaries between path elements
    // must be hashed as well.
    const std::pair<LocalSearchAction, LocalSearchAction> different[] = {
        {OpenURLAction{url("file:///a")}, OpenPathAction{url("file:///a")}},
        {OpenURLAction{url("https://a.example/")}, OpenURLAction{url("https://b.example/")}},
        {OpenSettingsAction{}, ShowCalculationHistoryAction{}},
        {MenuCommandAction{{101, {"文件", "新建"}}}, MenuCommandAction{{102, {"文件", "新建"}}}},
        {MenuCommandAction{{101, {"文件", "新建"}}}, MenuCommandAction{{101, {"文件新建"}}}},
        {CopyTextAction{"a"}, CopyTextAction{"b"}},
        {SnippetAction{snippet}, SnippetAction{Uuid()}},
    };
    for (const auto& [a, b] : different) {
        // The index names the action type of the left side; several pairs can share it.
        SCOPED_TRACE(a.index());
        EXPECT_NE(a, b);
        EXPECT_NE(hashValue(a), hashValue(b));
        EXPECT_EQ(a, LocalSearchAction(a));
        EXPECT_EQ(hashValue(a), hashValue(LocalSearchAction(a)));
    }
    // A snippet's identity is the UUID, whatever case its text was in.
    EXPECT_EQ(LocalSearchAction(SnippetAction{snippet}),
              LocalSearchAction(SnippetAction{*Uuid::fromString("6f9619ff-8b86-d011-b42d-00c04fc964ff")}));
}

TEST(IndexedItemEquality, ProfileAndTagsCount) {
    const IndexedItem item{
        .id = "custom:/home/u/项目计划.docx",
        .title = "项目计划.docx",
        .url = url("file:///home/u/%E9%A1%B9%E7%9B%AE%E8%AE%A1%E5%88%92.docx"),
        .kind = SearchResultKind::file,
        .fileSize = 2048,
        .finderTags = {"工作"},
        .searchProfile = SearchTextProfile::forName("项目计划.docx"),
        .persistenceKey = "sha256:00",
    };
    const auto hash = std::hash<IndexedItem>{};
    IndexedItem retitled = item;
    // The title stays as it was and only the derived profile changes, so the profile has to be
    // compared in its own right.
    retitled.searchProfile = SearchTextProfile::forName("项目计划书.docx");
    IndexedItem retagged = item;
    retagged.finderTags.insert("重要");
    IndexedItem resized = item;
    // An absent size must differ from the stored 2048.
    resized.fileSize.reset();
    EXPECT_EQ(item, IndexedItem(item));
    // Pointers let the loop visit the three variants without copying them.
    for (const IndexedItem* other : {&retitled, &retagged, &resized}) {
        EXPECT_NE(*other, item);
        EXPECT_NE(hash(*other), hash(item));
    }
}

}  // namespace
}  // namespace tavrin
