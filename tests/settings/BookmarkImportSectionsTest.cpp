// The bookmark import sections: what they show for each state of the
// library (a table), and the page's actions over a real library store on
// real browser files in a temporary home (keyring faked, executor manual,
// the open dialog answered by the test).

#include "settings/BookmarkImportSections.h"

#include "core/i18n/AppLocalization.h"
#include "core/async/ManualExecutor.h"
#include "sources/bookmarks/BookmarkTestFiles.h"
#include "sources/bookmarks/BrowserBookmarkFileAccess.h"
#include "sources/bookmarks/BrowserBookmarkVaultFiles.h"
#include "support/FakePreferences.h"
#include "support/files/TemporaryFolder.h"
#include "support/secrets/FakeSecretStore.h"
#include "support/workspace/FakeWorkspace.h"

#include <gtest/gtest.h>

namespace tavrin::settings {
namespace {

namespace fs = std::filesystem;
using Phase = BrowserBookmarkLibraryPhase;
using Status = BrowserBookmarkCandidate::Status;
using Form = BookmarkEntryRow::Form;

// Makes a Chrome candidate with a random id. The path is only a value: these candidates go to
// bookmarkImportView, never to a store, so no such file is needed.
BrowserBookmarkCandidate candidate(Status status, bool withFile, std::string profile = "Default") {
    return {.id = Uuid::random(),
            .browserName = "Chrome",
            .profileName = std::move(profile),
            .url = withFile ? std::optional(Url::fromFilePath("/home/u/.config/google-chrome/Default/Bookmarks"))
                            : std::nullopt,
            .status = status};
}

// Makes a source named "Edge · 工作" with numbered bookmarks. Number 0 lies in no folder and the
// others lie in two, so the detail line can be checked both ways. Two unsafe addresses count as
// skipped, and reading = false stands for a source whose reading was stopped.
BrowserBookmarkSnapshot snapshot(const Uuid& id, int bookmarks, bool reading = true) {
    BrowserBookmarkSnapshot s;
    s.source = {.id = id, .browserName = "Edge", .profileName = "工作", .readingEnabled = reading};
    for (int i = 0; i < bookmarks; ++i) {
        s.bookmarks.push_back({.sourceID = id,
                               .title = "书签 " + std::to_string(i),
                               .folders = i == 0 ? std::vector<std::string>{} : std::vector<std::string>{"书签栏", "工具"},
                               .url = *Url::parse("https://site" + std::to_string(i) + ".example.com/")});
    }
    s.skippedUnsafeURLs = 2;
    return s;
}

// Goes through the candidate rows first, then the selection, and last a table of phases. No store
// takes part: each view is computed from a hand-built state.
TEST(BookmarkImportSections, CandidatesShowTheirStateAndTheButtonsFollowThePhase) {
    BookmarkLibraryState state{.hasLoaded = true, .canBeginOperation = true};
    const auto ready = candidate(Status::ready, true);
    const auto noFile = candidate(Status::ready, false);
    const auto firefox = candidate(Status::exportRequired, false, "");
    const auto unsupported = candidate(Status::unsupported, false);
    state.candidates = {ready, noFile, firefox, unsupported};
    // Messages are keyed by candidate id, so this one must appear on the second row.
    state.candidateMessages[noFile.id] = "读取失败";

    BookmarkImportView v = bookmarkImportView(state);
    ASSERT_EQ(v.candidates.size(), 4u);
    // The expected rows stand in the order of state.candidates. Being ready is not enough to be
    // selectable: without a file the row still reads "可导入" but turns orange and cannot be chosen.
    struct Row {
        bool selectable;
        const char* status;
        const char* tint;
        bool exportButton;
    } expected[] = {{true, "可导入", "secondary", false},
                    {false, "可导入", "orange", false},
                    {false, "需要导出书签 HTML", "orange", true},
                    {false, "暂不支持", "orange", false}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(v.candidates[i].selectable, expected[i].selectable) << i;
        EXPECT_EQ(v.candidates[i].statusText, expected[i].status) << i;
        EXPECT_EQ(v.candidates[i].statusTint, expected[i].tint) << i;
        EXPECT_EQ(v.candidates[i].showsExportButton, expected[i].exportButton) << i;
    }
    EXPECT_EQ(v.candidates[0].displayName, "Chrome · Default");
    // With an empty profile name the separator is left out too.
    EXPECT_EQ(v.candidates[2].displayName, "Chrome");
    EXPECT_EQ(v.candidates[1].message, std::optional<std::string>("读取失败"));
    EXPECT_TRUE(v.showsSelectAll);
    // Nothing selected: the count reads 0 and the preview button is off.
    EXPECT_EQ(v.selectedCount, 0);
    EXPECT_FALSE(v.previewSelectedEnabled);
    // Two ids are selected but the count is 1, because an unsupported candidate does not count
    // even when its id is in the set.
    state.selectedIDs = {ready.id, unsupported.id};
    v = bookmarkImportView(state);
    EXPECT_EQ(v.selectedCount, 1);
    EXPECT_TRUE(v.previewSelectedEnabled);

    // No selectable candidate: no "全选", the rows stay.
    BookmarkLibraryState onlyFirefox = state;
    onlyFirefox.candidates = {firefox};
    EXPECT_FALSE(bookmarkImportView(onlyFirefox).showsSelectAll);

    // The first line of flags is put into the state, the second is what the view must show. In
    // these rows the manual choice follows canBegin and the cancel button follows canCancel.
    // Finding needs an idle phase with no preview waiting, and stays on after a cancelled load
    // although canBegin is false. Retry shows only when idle with nothing loaded.
    struct Case {
        const char* name;
        Phase phase;
        bool pending, batch, hasLoaded, canBegin, canCancel;
        bool find, manual, cancel, retry;
        const char* phaseText;
    } cases[] = {
        {"idle", Phase::idle, false, false, true, true, false, true, true, false, false, ""},
        {"a preview waits", Phase::idle, true, false, true, true, true, false, true, true, false, ""},
        {"batch previews wait", Phase::idle, false, true, true, true, false, false, true, false, false, ""},
        {"loading", Phase::loading, false, false, false, false, true, false, false, true, false, "加载本机索引…"},
        {"load cancelled", Phase::idle, false, false, false, false, false, true, false, false, true, ""},
        {"reading", Phase::reading, false, false, true, false, true, false, false, true, false, "只读预览…"},
        {"verifying", Phase::verifying, true, false, true, false, true, false, false, true, false, "核对文件…"},
        {"saving", Phase::saving, false, false, true, false, false, false, false, false, false, "加密保存中…"},
        {"clearing", Phase::clearing, false, false, true, false, false, false, false, false, false, "清理中…"},
    };
    for (const Case& c : cases) {
        // The copy keeps the selection made above, with one selectable candidate, so the preview
        // button depends only on what the row changes.
        BookmarkLibraryState s = state;
        s.phase = c.phase;
        s.hasLoaded = c.hasLoaded;
        s.canBeginOperation = c.canBegin;
        s.canCancel = c.canCancel;
        if (c.pending) s.pending = BrowserBookmarkPreparation{.snapshot = snapshot(Uuid::random(), 1)};
        if (c.batch) s.batchPreviews = {{.id = ready.id, .source = {.browserName = "Chrome"}, .bookmarkCount = 3}};
        const BookmarkImportView view = bookmarkImportView(s);
        EXPECT_EQ(view.findEnabled, c.find) << c.name;
        // Shares the expected value of the find button, since both start a new round that must not
        // run over a waiting preview.
        EXPECT_EQ(view.previewSelectedEnabled, c.find) << c.name;
        EXPECT_EQ(view.manualChoiceEnabled, c.manual) << c.name;
        EXPECT_EQ(view.showsCancel, c.cancel) << c.name;
        EXPECT_EQ(view.showsRetryLoad, c.retry) << c.name;
        EXPECT_EQ(view.phaseText, c.phaseText) << c.name;
        // An unsupported candidate can never be exported, whatever the phase. The Firefox one
        // below can be whenever an operation may begin.
        EXPECT_EQ(view.candidates[3].exportEnabled, false) << c.name;
        EXPECT_EQ(view.candidates[2].exportEnabled, c.canBegin) << c.name;
    }
    state.statusMessage = "失败了";
    state.hasError = true;
    // The error flag alone colours the status line; the message text is the same kind of string
    // either way.
    EXPECT_EQ(bookmarkImportView(state).statusTint, "orange");
}

// Whether a preview replaces something is decided by its source id, so the same stored id is used
// on both sides where a replacement is expected and a random one where it is not.
TEST(BookmarkImportSections, PreviewsAndStoredSources) {
    const Uuid stored = Uuid::random();
    BookmarkLibraryState state{.hasLoaded = true, .canBeginOperation = true};
    // The stored source holds 4 bookmarks, the number that the replacement check further down
    // expects.
    state.entries = {{.id = stored, .snapshot = snapshot(stored, 4)}};

    // A fresh preview of six bookmarks: five sample lines, no replacement.
    state.pending = BrowserBookmarkPreparation{.snapshot = snapshot(Uuid::random(), 6)};
    BookmarkImportView v = bookmarkImportView(state);
    ASSERT_TRUE(v.pending);
    EXPECT_EQ(v.pending->displayName, "Edge · 工作");
    EXPECT_EQ(v.pending->count, 6);
    EXPECT_FALSE(v.pending->replacedCount);
    EXPECT_EQ(v.pending->skippedUnsafe, 2);
    EXPECT_EQ(v.pending->skippedDuplicates, 0);
    // The sample stops at five lines while the count above still gives all six.
    ASSERT_EQ(v.pending->sample.size(), 5u);
    // The detail is the host, followed by the folders when there are any. Bookmark 0 has none, so
    // only its host is shown.
    EXPECT_EQ(v.pending->sample[0].detail, "site0.example.com");
    EXPECT_EQ(v.pending->sample[1].detail, "site1.example.com · 书签栏 · 工具");
    EXPECT_TRUE(v.pending->confirmEnabled);

    // A preview of the stored source says how many it replaces; an empty
    // one warns; while verifying only cancelling is possible.
    state.pending = BrowserBookmarkPreparation{.snapshot = snapshot(stored, 0)};
    // The preview has the id of the stored source and no bookmarks, so it would replace 4 with 0.
    // The view must report both the 4 and the emptiness.
    state.phase = Phase::verifying;
    v = bookmarkImportView(state);
    EXPECT_EQ(v.pending->replacedCount, std::optional<std::int64_t>(4));
    EXPECT_TRUE(v.pending->isEmpty);
    EXPECT_TRUE(v.pending->sample.empty());
    EXPECT_FALSE(v.pending->confirmEnabled);
    EXPECT_TRUE(v.pending->cancelEnabled);
    // Once saving has begun, the preview can no longer be cancelled, unlike while verifying.
    state.phase = Phase::saving;
    EXPECT_FALSE(bookmarkImportView(state).pending->cancelEnabled);

    // A stored entry without its snapshot replaces nothing on screen.
    state.phase = Phase::idle;
    // The id still matches the pending preview, but without a snapshot there is no number to give.
    state.entries = {{.id = stored, .errorMessage = "无法读取"}};
    EXPECT_FALSE(bookmarkImportView(state).pending->replacedCount);

    // Batch rows.
    state.pending.reset();
    // The first source has no profile name, so its row reads "Chrome" alone, while the second
    // reads "Brave · P". The numbers are bookmarks and skipped ones.
    state.batchPreviews = {{.source = {.browserName = "Chrome"}, .bookmarkCount = 18, .skippedCount = 0},
                           {.source = {.browserName = "Brave", .profileName = "P"}, .bookmarkCount = 3, .skippedCount = 2}};
    v = bookmarkImportView(state);
    EXPECT_EQ(v.batch, (std::vector<BookmarkBatchRow>{{"Chrome", 18, 0}, {"Brave · P", 3, 2}}));

    // Entries: reading, stopped, not loaded (with and without a message).
    const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random(), d = Uuid::random();
    state.batchPreviews.clear();
    state.entries = {{.id = a, .snapshot = snapshot(a, 3)},
                     {.id = b, .snapshot = snapshot(b, 1, false)},
                     {.id = c, .errorMessage = "正在撤销来源…"},
                     {.id = d}};
    // Two entries have a snapshot and two do not. Without one there is no name to show, so a
    // placeholder stands in, and the detail is the entry's message or a general sentence when it
    // has none.
    v = bookmarkImportView(state);
    ASSERT_EQ(v.entries.size(), 4u);
    EXPECT_EQ(v.entries[0].form, Form::reading);
    EXPECT_EQ(v.entries[0].detail, "允许手动刷新 · 不会自动读取");
    EXPECT_TRUE(v.entries[0].refreshEnabled);
    EXPECT_EQ(v.entries[1].form, Form::stopped);
    EXPECT_EQ(v.entries[1].detail, "已停止读取 · 原索引保留");
    // A stopped source cannot be refreshed, but its other actions stay available.
    EXPECT_FALSE(v.entries[1].refreshEnabled);
    EXPECT_TRUE(v.entries[1].actionsEnabled);
    EXPECT_EQ(v.entries[2].displayName, "还没加载的来源");
    EXPECT_EQ(v.entries[2].detail, "正在撤销来源…");
    EXPECT_EQ(v.entries[3].detail, "这个来源暂时无法读取。");
    EXPECT_TRUE(v.entries[3].retryEnabled);
    EXPECT_TRUE(v.clearEnabled);

    // A waiting preview blocks "重试加载" but not "撤销"; storage work
    // disables every action of the section.
    state.pending = BrowserBookmarkPreparation{.snapshot = snapshot(Uuid::random(), 1)};
    v = bookmarkImportView(state);
    EXPECT_FALSE(v.entries[3].retryEnabled);
    EXPECT_TRUE(v.entries[3].revokeEnabled);
    // The waiting preview is still set, so "重试加载" would be off in any case. What the loop adds is
    // that refreshing, revoking, clearing and the other actions go off too.
    for (Phase busy : {Phase::loading, Phase::saving, Phase::clearing}) {
        state.phase = busy;
        v = bookmarkImportView(state);
        EXPECT_FALSE(v.clearEnabled);
        for (const auto& row : v.entries) {
            EXPECT_FALSE(row.actionsEnabled || row.refreshEnabled || row.retryEnabled || row.revokeEnabled);
        }
    }
}

// Runs the page over a real store, vault and file access inside a temporary home. Page calls only
// queue work: a test answers the dialog, runs the executor until idle and then reads the store or
// the view built from it.
class BookmarkImportPageTest : public ::testing::Test {
protected:
    BookmarkImportPageTest() {
        auto vault = std::make_shared<BrowserBookmarkVault>(
            std::make_shared<BrowserBookmarkVaultFiles>(home / "data/Tavrin/browser-bookmarks-v1"), keyring, executor);
        // One manual executor takes every role, so nothing runs until a test says so and the order
        // of steps is the same each time.
        store = std::make_unique<BrowserBookmarkLibraryStore>(BrowserBookmarkLibraryStore::Services{
            .vault = vault,
            .access = std::make_shared<BrowserBookmarkFileAccess>(scope, executor),
            .main = executor,
            .searchExecutor = executor,
            .discoveryExecutor = executor,
            .discovery = BrowserBookmarkDiscovery(home.path(), home / ".config")});
        // The tests compare status lines and dialog texts in Chinese, so the language is fixed
        // first.
        localization.setLanguage(AppLanguage::zhHans);
        page = std::make_unique<BookmarkImportPage>(*store, chooser, localization);
        // The library is loaded before each test body begins, since operations cannot start on one
        // that is not.
        store->loadIfNeeded();
        executor.runUntilIdle();
    }

    // Copies a bookmark fixture to a path relative to the temporary home, making the parent
    // folders and overwriting an earlier copy. Returns the full path, ready to be given to the
    // dialog.
    fs::path place(const fs::path& relative, const std::string& fixture) {
        const fs::path file = home / relative;
        fs::create_directories(file.parent_path());
        fs::copy_file(testing::bookmarkFixture(fixture), file, fs::copy_options::overwrite_existing);
        return file;
    }
    // Reads as empty when there is no status; used for comparing and for failure messages.
    std::string status() { return store->statusMessage.get().value_or(""); }

    // The order matters: members are destroyed from the last to the first, so the page goes before
    // the store it refers to, and the store before the executor and the home. The localization
    // also needs the preferences built before it.
    testing::TemporaryFolder home;
    ManualExecutor executor;
    std::shared_ptr<testing::FakeSecretStore> keyring = std::make_shared<testing::FakeSecretStore>();
    BrowserBookmarkSystemScope scope;
    testing::FakeFileChooser chooser;
    testing::FakePreferences preferences;
    AppLocalization localization{preferences};
    std::unique_ptr<BrowserBookmarkLibraryStore> store;
    std::unique_ptr<BookmarkImportPage> page;
};

// Follows one source through its whole life: preview, commit, a second preview over the stored
// copy, a cancelled dialog and finally the revoke.
TEST_F(BookmarkImportPageTest, AChosenFileIsPreviewedStoredChosenAgainAndRevoked) {
    const fs::path file = place(".config/google-chrome/Default/Bookmarks", "chromium-Bookmarks.json");
    // The file lies in Chrome's folder, yet the preview must carry the names typed here.
    page->setBrowserName("Edge");
    page->setProfileName("工作");
    page->chooseBookmarkFile();
    // The fake chooser keeps the request and waits, so the test can look at the dialog's texts
    // before answering.
    ASSERT_EQ(chooser.requests.size(), 1u);
    EXPECT_EQ(chooser.requests[0].buttonTitle, "只读预览");
    EXPECT_EQ(chooser.requests[0].message,
              "选浏览器的 Bookmarks 文件、Safari 的 Bookmarks.plist 或导出的书签 HTML 文件，不要选整个资料文件夹。只读你选的这一个文件。看完预览确认后才会保存。");
    // While the dialog is open, the earlier state is cancelled.
    EXPECT_EQ(status(), "已取消，现有索引没有更新。");
    chooser.answer(file);
    // The file is read by queued work, so the preview exists only after this.
    executor.runUntilIdle();
    ASSERT_TRUE(store->pending.get()) << status();
    BookmarkImportView v = bookmarkImportView(BookmarkLibraryState::of(*store));
    EXPECT_EQ(v.pending->displayName, "Edge · 工作");
    EXPECT_EQ(v.pending->count, 18);
    // Returns whether the commit could start; the entry appears once the executor has run.
    ASSERT_TRUE(store->commitPending());
    executor.runUntilIdle();
    ASSERT_EQ(store->entries.get().size(), 1u) << status();
    // Copied, because the entry is revoked further down and the id is still needed.
    const Uuid id = store->entries.get()[0].id;

    // Choosing the stored source's file again previews a replacement.
    page->chooseBookmarkFile(id);
    ASSERT_EQ(chooser.requests.size(), 2u);
    chooser.answer(file);
    executor.runUntilIdle();
    v = bookmarkImportView(BookmarkLibraryState::of(*store));
    ASSERT_TRUE(v.pending);
    // The file has not changed, so 18 stored bookmarks would be replaced by 18.
    EXPECT_EQ(v.pending->replacedCount, std::optional<std::int64_t>(18));
    EXPECT_EQ(v.pending->displayName, "Edge · 工作");

    // A cancelled dialog reads nothing and leaves the cancel status.
    page->chooseBookmarkFile();
    chooser.answer(std::nullopt);
    executor.runUntilIdle();
    // The replacement preview above was never committed. It is gone as well, and the stored entry
    // stays.
    EXPECT_FALSE(store->pending.get());
    EXPECT_EQ(status(), "已取消，现有索引没有更新。");

    // A cancelled revoke confirmation forgets its source.
    page->requestRevoke(id);
    page->cancelRevoke();
    // After the cancel there is no source to confirm, so this must do nothing: the entry is still
    // there once the executor has run.
    page->confirmRevoke();
    executor.runUntilIdle();
    EXPECT_EQ(store->entries.get().size(), 1u);
    page->requestRevoke(id);
    page->confirmRevoke();
    // The page forgets the source as soon as the revoke is confirmed, before the queued removal
    // has run.
    EXPECT_FALSE(page->revokingID());
    executor.runUntilIdle();
    EXPECT_TRUE(store->entries.get().empty());
    EXPECT_EQ(status(), "该来源的索引和访问授权已清除，浏览器原书签不变。");
}

// "选择书签文件…" reads a file by what it holds, not by the browser picked:
// Safari's property list in either form, an HTML export, the Chromium
// JSON; anything else is refused with the formats that are read.
TEST_F(BookmarkImportPageTest, TheChosenFilesContentDecidesHowItIsRead) {
    // The files are made under Downloads, away from the browser folders, so their place gives no
    // hint of the browser.
    fs::create_directories(home / "Downloads");
    const fs::path binary = home / "Downloads/Bookmarks.plist";
    const fs::path xml = home / "Downloads/Bookmarks-xml.plist";
    const fs::path notes = home / "Downloads/notes.txt";
    // The same Safari list twice: the flag chooses the binary form, and false gives the XML form.
    testing::writeBytes(binary, testing::safariBookmarksPlist(true));
    testing::writeBytes(xml, testing::safariBookmarksPlist(false));
    // Mentions words known from the real formats, so finding such a word must not be enough to
    // accept a file.
    testing::writeBytes(notes, "roots and plists, but no bookmarks\n");
    const fs::path html = place("Downloads/bookmarks.html", "chromium-bookmarks.html");
    const fs::path json = place("Downloads/Bookmarks", "chromium-Bookmarks.json");
    // A browser name is picked before each choice. The property lists ignore the picked "Chrome"
    // and show as Safari, while the HTML and JSON files keep the picked name.
    const struct {
        fs::path file;
        std::string picked;
        BrowserBookmarkSourceFormat format;
        std::string displayName;
        std::size_t count;
    } cases[] = {
        {binary, "Chrome", BrowserBookmarkSourceFormat::safari, "Safari", 3},
        {xml, "Chrome", BrowserBookmarkSourceFormat::safari, "Safari", 3},
        {html, "Firefox", BrowserBookmarkSourceFormat::netscapeHTML, "Firefox", 18},
        {json, "Edge", BrowserBookmarkSourceFormat::chromium, "Edge", 18},
    };
    // Nothing is committed between the rows, so each choice drops the preview of the row before.
    for (const auto& row : cases) {
        page->setBrowserName(row.picked);
        page->chooseBookmarkFile();
        chooser.answer(row.file);
        executor.runUntilIdle();
        ASSERT_TRUE(store->pending.get()) << row.file << ": " << status();
        const BrowserBookmarkSnapshot& snapshot = store->pending.get()->snapshot;
        EXPECT_EQ(snapshot.source.format, row.format) << row.file;
        EXPECT_EQ(bookmarkImportView(BookmarkLibraryState::of(*store)).pending->displayName, row.displayName);
        EXPECT_EQ(snapshot.bookmarks.size(), row.count) << row.file;
    }
    // Commits the preview left by the last row, the JSON file, so that the refusal below has a
    // stored source to leave alone.
    ASSERT_TRUE(store->commitPending());
    executor.runUntilIdle();
    ASSERT_EQ(store->entries.get().size(), 1u) << status();

    page->chooseBookmarkFile();
    chooser.answer(notes);
    executor.runUntilIdle();
    EXPECT_FALSE(store->pending.get());
    EXPECT_EQ(status(), "无法识别这个文件的书签格式。岚衡读取 Chromium 系浏览器（Chrome、Edge 等）的 Bookmarks 文件、"
                        "Safari 的 Bookmarks.plist 和浏览器导出的书签 HTML 文件。");
    // The refused file neither adds a source nor removes the stored one.
    EXPECT_EQ(store->entries.get().size(), 1u);
}

// Shows the way for a browser whose own data is not read: discovery lists it, the user picks an
// exported file, and the result is stored under the discovered candidate.
TEST_F(BookmarkImportPageTest, FirefoxNeedsAnExportedFileAndBusyStoresOpenNoDialog) {
    // The copied content is HTML and not a database. The profile is still listed as needing an
    // export, so this test does not depend on a readable database.
    place(".mozilla/firefox/abcd.default-release/places.sqlite", "firefox-bookmarks.html");
    const fs::path exported = place("Downloads/bookmarks.html", "firefox-bookmarks.html");
    ASSERT_TRUE(store->discoverSources());
    executor.runUntilIdle();
    // A copy, so that the iterator found in it stays valid while the store changes; firefox->id is
    // used up to the end of the test.
    const auto candidates = store->discoveredCandidates.get();
    const auto firefox = std::ranges::find(candidates, Status::exportRequired, &BrowserBookmarkCandidate::status);
    // Checked before the iterator is used, with the status line as the reason if nothing was
    // found.
    ASSERT_NE(firefox, candidates.end()) << status();

    page->chooseExportedHTML(firefox->id);
    ASSERT_EQ(chooser.requests.size(), 1u);
    EXPECT_EQ(chooser.requests[0].message, "选浏览器导出的书签 HTML 文件。不会去读 Firefox 的资料数据库。");
    chooser.answer(exported);
    executor.runUntilIdle();
    ASSERT_TRUE(store->pending.get()) << status();
    EXPECT_EQ(store->pending.get()->snapshot.source.format, BrowserBookmarkSourceFormat::netscapeHTML);
    // The preview takes over the candidate's id, which ties the exported file to the discovered
    // profile.
    EXPECT_EQ(store->pending.get()->snapshot.source.id, firefox->id);
    EXPECT_FALSE(store->pending.get()->snapshot.bookmarks.empty());

    ASSERT_TRUE(store->commitPending());
    executor.runUntilIdle();
    EXPECT_EQ(store->entries.get().size(), 1u) << status();

    // While the library is being cleared, no dialog opens.
    ASSERT_TRUE(store->clearAll());
    // The executor has not run since clearing began, so the library is still busy. Neither call
    // may open a dialog, and the request count stays at the 1 from before.
    page->chooseBookmarkFile();
    page->chooseExportedHTML(firefox->id);
    EXPECT_EQ(chooser.requests.size(), 1u);
    // Lets the clearing finish; only then is the stored source gone.
    executor.runUntilIdle();
    EXPECT_TRUE(store->entries.get().empty()) << status();
}

}  // namespace
}  // namespace tavrin::settings
