// The follow-up lookups when a search found little: relaxed suggestions for
// a file query with a type or place condition, the content-mode fallback
// and the trailing-name typo candidates, each bounded by a 2.5 s wait for
// the file-name search.

#include "core/async/Spawn.h"
#include "support/model/ModelHarness.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tavrin::testing {
namespace {

using namespace std::chrono_literals;
using Batch = FakeSpotlightNameSearch::Batch;

SearchResultItem row(const std::string& path, SearchMatchConfidence confidence = SearchMatchConfidence::direct) {
    SearchResultItem item = indexedFileRow(path, 900);
    item.confidence = confidence;
    return item;
}

// A search for PDF files whose name contains 报告. The extension is the condition that the relaxed
// lookup gives up, and typeDescription is the wording that returns in the reason of a suggestion.
LocalNameSearchIntent pdfReports() {
    LocalItemFilter filter;
    filter.allowedKinds = {SearchResultKind::file};
    filter.allowedFileExtensions = std::set<std::string>{"pdf"};
    filter.requiredNameTerms = {"报告"};
    filter.typeDescription = "PDF 文件";
    LocalNameSearchIntent intent;
    intent.itemFilter = filter;
    return intent;
}

// Starts a relaxed lookup for the current query and lets it run for `time`.
void runRelaxed(ModelHarness& h, const LocalNameSearchIntent& intent, Clock::Duration time) {
    // Hands over the generations current at this moment, so the lookup counts as belonging to the
    // present query. It is settled before the clock moves, so that its waits have begun when time
    // passes.
    h.model().startRelaxedSuggestionLookup(intent, h.state().searchGeneration.get(),
                                           h.state().localRetrievalGeneration.get());
    h.settle();
    h.advance(time);
}

std::vector<std::string> reasons(const std::vector<SearchResultItem>& rows) {
    std::vector<std::string> out;
    for (const auto& item : rows) out.push_back(item.reason);
    return out;
}

// The index answers at once with one row and the name search adds another after a delay. A delay
// of 1 s is inside the 2.5 s wait and gives 2 rows; 2.6 s is outside it and leaves the index row
// alone. Advancing 3 s goes past both.
TEST(RelaxedSuggestions, OnlyTheIndexAnswersWhenTheFinalBatchIsLate) {
    struct Case {
        const char* what;
        Clock::Duration finalBatchAfter;
        std::size_t rows;
    } cases[] = {{"in time", 1s, 2}, {"after the time-out", 2600ms, 1}};
    for (const auto& c : cases) {
        ModelHarness h;
        h.directoryIndex->answer = [](const std::string&, const LocalItemFilter* filter) {
            EXPECT_FALSE(filter && filter->allowedFileExtensions) << "the index is asked without the type";
            return std::vector<SearchResultItem>{row("/d/报告.docx")};
        };
        h.spotlight->script = [&](std::string_view) {
            // Only the first of these names contains 报告, so the batch can add one row and not two.
            return std::vector<Batch>{{c.finalBatchAfter, {fileItem("/d/季度报告.key"), fileItem("/d/合同.key")}}};
        };
        runRelaxed(h, pdfReports(), 3s);
        const auto added = h.state().localDeterministicResults.get();
        // Stops the test here on a wrong count, before the first element is read from a list that
        // might be empty.
        ASSERT_EQ(added.size(), c.rows) << c.what;
        EXPECT_EQ(added[0].reason, "名称相同 · 类型是DOCX 文件，不是PDF 文件") << c.what;
        // The index returned the row as direct; giving up the type condition has to turn it into a
        // suggestion.
        EXPECT_EQ(added[0].confidence, SearchMatchConfidence::suggestion);
        EXPECT_EQ(added[0].score, 260);
        // Must be cleared after a time-out too, or the lookup would seem to be running for good.
        EXPECT_FALSE(h.state().isLookingUpRelaxedSuggestions) << c.what;
    }
}

// The first two blocks expect no call to the index at all. The last lets the lookup start and
// changes the state while it waits, so there the results have to be dropped when they arrive.
TEST(RelaxedSuggestions, GatesBeforeAndAfterTheLookup) {
    // No extension or place condition: nothing is looked up.
    {
        ModelHarness h;
        LocalNameSearchIntent dated = pdfReports();
        dated.itemFilter->allowedFileExtensions.reset();
        runRelaxed(h, dated, 3s);
        EXPECT_TRUE(h.directoryIndex->calls.empty());
    }
    // A direct file row shown already.
    {
        ModelHarness h;
        h.state().results.set({row("/d/报告.pdf")});
        runRelaxed(h, pdfReports(), 3s);
        EXPECT_TRUE(h.directoryIndex->calls.empty());
    }
    // A direct file row that appears during the lookup, and a newer query.
    for (bool newerQuery : {false, true}) {
        ModelHarness h;
        h.directoryIndex->answer = [](const std::string&, const LocalItemFilter*) {
            return std::vector<SearchResultItem>{row("/d/报告.docx")};
        };
        // An empty batch after 1 s adds no rows and only keeps the lookup waiting, which leaves
        // time to change the state underneath it.
        h.spotlight->script = [](std::string_view) { return std::vector<Batch>{{1s, {}}}; };
        // Called directly and not through runRelaxed, because the change has to fall between
        // settling and advancing the clock.
        h.model().startRelaxedSuggestionLookup(pdfReports(), h.state().searchGeneration.get(),
                                               h.state().localRetrievalGeneration.get());
        h.settle();
        if (newerQuery) {
            h.state().searchGeneration.set(Uuid::random());
        } else {
            h.state().results.set({row("/d/报告.pdf")});
        }
        h.advance(3s);
        EXPECT_TRUE(h.state().localDeterministicResults.get().empty()) << newerQuery;
        EXPECT_FALSE(h.state().isLookingUpRelaxedSuggestions) << newerQuery;
    }
}

// Of the seven index rows, 旧报告.doc is shown already, 报告.pdf satisfies the original type, and
// 报告1.txt appears twice, once through a /./ path, and counts once. Four candidates are left and
// three are offered, so 报告4.md is cut.
TEST(RelaxedSuggestions, ShownFilesAndMatchingTypesAreNotOffered) {
    ModelHarness h;
    // Shown as a suggestion, so it does not stop the lookup as a direct file row would, yet it
    // must not be offered a second time.
    h.state().results.set({row("/d/旧报告.doc", SearchMatchConfidence::suggestion)});
    h.directoryIndex->answer = [](const std::string&, const LocalItemFilter*) {
        return std::vector<SearchResultItem>{row("/d/旧报告.doc"), row("/d/报告.pdf"), row("/d/a/报告1.txt"),
                                             row("/d/a/./报告1.txt"), row("/d/报告2.md"), row("/d/报告3.md"),
                                             row("/d/报告4.md")};
    };
    runRelaxed(h, pdfReports(), 3s);
    std::vector<std::string> paths;
    for (const auto& item : h.state().localDeterministicResults.get()) paths.push_back(item.url->path());
    EXPECT_EQ(paths, (std::vector<std::string>{"/d/a/报告1.txt", "/d/报告2.md", "/d/报告3.md"}));
}

TEST(ContentFallback, FileNamesAnswerWhenTheTextIsNotFound) {
    ModelHarness h;
    h.spotlight->script = [](std::string_view) {
        return std::vector<Batch>{{500ms, {fileItem("/d/年度总结.txt"), fileItem("/d/其他.txt")}}};
    };
    h.model().switchMode(SearchMode::content);
    h.type("总结");
    // Lets the typed query reach the content search. The check that follows also protects the call
    // to back(), which is not allowed on an empty list.
    h.advance(120ms);
    ASSERT_EQ(h.contentSearch->completions.size(), 1u);
    // Reports no match in the text, and the file names are used only after that. Of the two names
    // in the batch only 年度总结.txt contains the query, hence one row.
    h.contentSearch->completions.back()({});
    h.settle();
    h.advance(500ms);
    ASSERT_EQ(h.state().results.get().size(), 1u);
    EXPECT_EQ(reasons(h.state().results.get()), std::vector<std::string>{"正文没有命中 · 文件名包含这句"});
}

// Both sources return the same path under different ids, and in time both are listed: the
// candidates are not merged by path here. The application and the row without an address are left
// out in either case.
TEST(TrailingNameTypo, TheIndexAnswersAloneWhenTheFinalBatchIsLate) {
    struct Case {
        const char* what;
        Clock::Duration finalBatchAfter;
        std::vector<std::string> ids;
    } cases[] = {
        {"in time", 1s, {"custom:/d/年度报告.txt", "file:/d/年度报告.txt"}},
        {"after the time-out", 2600ms, {"custom:/d/年度报告.txt"}},
    };
    for (const auto& c : cases) {
        ModelHarness h;
        h.directoryIndex->answer = [](const std::string&, const LocalItemFilter*) {
            SearchResultItem app;
            app.id = "app:x";
            app.kind = SearchResultKind::application;
            app.url = Url::fromFilePath("/usr/share/applications/x.desktop");
            SearchResultItem noAddress = row("/d/无地址.txt");
            noAddress.url.reset();
            return std::vector<SearchResultItem>{row("/d/年度报告.txt"), app, noAddress};
        };
        h.spotlight->script = [&](std::string_view) {
            return std::vector<Batch>{{c.finalBatchAfter, {fileItem("/d/年度报告.txt")}}};
        };
        std::vector<std::string> found;
        bool done = false;
        // The coroutine writes to found and done by reference, so it has to finish within this
        // pass of the loop. done tells a lookup that ended with nothing apart from one that never
        // ended.
        spawn(h.main, [&]() -> Task<> {
            for (const auto& item : co_await h.model().trailingNameTypoCandidates("年度报告")) found.push_back(item.id);
            done = true;
        });
        h.settle();
        h.advance(3s);
        EXPECT_TRUE(done) << c.what;
        EXPECT_EQ(found, c.ids) << c.what;
    }
}

// The query has a trailing space that the comparison must ignore, while a mere beginning of it is
// not enough. A different generation, or leaving for content mode with text and generation
// unchanged, also makes the query no longer current.
TEST(TrailingNameTypo, CurrentQueryTest) {
    ModelHarness h;
    h.state().query.set("年度报告abc ");
    const Uuid generation = h.state().searchGeneration.get();
    EXPECT_TRUE(h.model().isCurrentLocalQuery("年度报告abc", generation));
    EXPECT_FALSE(h.model().isCurrentLocalQuery("年度报告", generation));
    EXPECT_FALSE(h.model().isCurrentLocalQuery("年度报告abc", Uuid::random()));
    h.state().mode.set(SearchMode::content);
    EXPECT_FALSE(h.model().isCurrentLocalQuery("年度报告abc", generation));
}

}  // namespace
}  // namespace tavrin::testing
