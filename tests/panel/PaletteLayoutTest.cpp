// The palette's fixed rows in both languages: the mode tabs, the result-type
// bar, the feedback and notice lines with their buttons, the footer's key
// hints, the empty states, the file details card and the actions menu. No
// text of theirs is elided or drawn past the box that holds it. The rows of
// results (untrusted names, elided by design) are left out.
#include "core/i18n/AppLocalization.h"
#include "panel/PaletteModel.h"
#include "IdlePaletteModel.h"
#include "panel/SearchPanel.h"
#include "panel/SearchPanelController.h"
#include "support/FakePreferences.h"
#include "support/OffscreenGuiApplication.h"
#include "support/QuickLayoutFaults.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tavrin {
namespace {

// A model that shows one fixed state and does nothing.
class FixedStateModel : public testing::IdlePaletteModel {
public:
    // Takes its own copy of the state, so the test case stays intact for its later uses in the
    // loop.
    explicit FixedStateModel(PanelViewState state) : state_(std::move(state)) {}
    PanelViewState viewState() const override { return state_; }

private:
    PanelViewState state_;
};

// Runs the event loop until `done` holds (10 s at most).
bool spinUntilLaidOut(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The item can be visible before the layout has settled, so a few more turns are run. The
    // condition is then tested again, in case the item has gone in the meantime.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    return done();
}

// Searches depth first and returns the first match, which may be the starting item itself. A
// hidden item ends its branch, since its children are not shown either.
QQuickItem* visibleItemNamed(QQuickItem* item, const QString& name) {
    if (!item || !item->isVisible()) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = visibleItemNamed(child, name)) return found;
    }
    return nullptr;
}

SearchResultItem layoutFileRow() {
    SearchResultItem row;
    row.id = "file:/home/user/Documents/report.pdf";
    row.title = "report.pdf";
    row.subtitle = "~/Documents";
    row.kind = SearchResultKind::file;
    row.reason = "名称匹配";
    row.url = Url::fromFilePath("/home/user/Documents/report.pdf");
    return row;
}

PanelViewState localRows() {
    PanelViewState state;
    state.query = "report";
    state.results = {layoutFileRow(), layoutFileRow()};
    // Both rows come from the same function, so the second gets its own id, ending in
    // "report.pdf-2"; otherwise two rows would share one.
    state.results[1].id += "-2";
    state.hasPresentedLocalResults = true;
    state.hotKeyText = "Alt+Space";
    return state;
}

// shownItem is an object name. It must belong to an item that appears because of this state, or
// the wait could end before the part under test is there.
struct LayoutCase {
    const char* name;
    PanelViewState state;
    const char* shownItem;  // laid out once this is shown
};

// Several cases start as copies of an earlier state and change a few fields, so a field added to
// the first one reaches the later ones too.
std::vector<LayoutCase> layoutCases() {
    std::vector<LayoutCase> cases;

    PanelViewState lines = localRows();
    lines.canFilterLocalResults = true;
    lines.localResultCounts = {2, 1, 1, 0, 0};
    lines.localSearchFeedback =
        "书签无法读取：没有取到书签的密钥（密钥环已锁定、解锁提示被关闭或没有密钥环）。关闭面板后会再试一次，也可以在设置的“网页”页重试。";
    // The kind of problem goes with the button waited for: this one with
    // "banner:bookmarkSettings", the damaged index below with "banner:bookmarkRetry".
    lines.bookmarkReadProblem = BrowserBookmarkReadProblem::Kind::keyUnavailable;
    lines.notice = "内容已复制";
    cases.push_back({"result-type bar, feedback with its actions, notice, footer", lines, "banner:bookmarkSettings"});

    PanelViewState damaged = lines;
    damaged.bookmarkReadProblem = BrowserBookmarkReadProblem::Kind::damaged;
    damaged.localSearchFeedback = "书签无法读取：本机保存的书签索引无法读取或解密。请在设置的“网页”页重试，或撤销该来源后重新导入。";
    cases.push_back({"feedback of a damaged index", damaged, "banner:bookmarkRetry"});

    // A query with no rows, marked as already presented, so the list is empty because nothing was
    // found and not because no search has ended yet.
    PanelViewState empty;
    empty.query = "zzqxw";
    empty.hasPresentedLocalResults = true;
    cases.push_back({"local empty state", empty, "expandedPart"});

    // Differs from the local case in its mode alone, and both wait for the same item.
    PanelViewState content = empty;
    content.mode = SearchMode::content;
    cases.push_back({"content empty state", content, "expandedPart"});

    PanelViewState ai;
    ai.mode = SearchMode::ai;
    cases.push_back({"AI empty state", ai, "aiEmptyState"});

    PanelViewState details = localRows();
    // The date is a fixed one, 480000 hours or 20000 days after the epoch, which falls in early
    // October 2024. The card's text therefore does not change with the day of the run.
    details.fileDetails = FileDetails{.url = Url::fromFilePath("/home/user/Documents/report.pdf"),
                                      .name = "report.pdf",
                                      .typeDescription = "PDF 文档",
                                      .byteSize = 48213,
                                      .modificationDate = std::chrono::system_clock::time_point(std::chrono::hours(480000)),
                                      .matchReason = "名称匹配"};
    cases.push_back({"file details card", details, "fileDetailsCard"});

    PanelViewState actions = localRows();
    actions.isShowingActions = true;
    cases.push_back({"actions menu of a file", actions, "resultActionsMenu"});
    return cases;
}

TEST(PaletteLayout, FixedRowsHoldTheirTextsInBothLanguages) {
    test::ensureOffscreenGuiApplication();
    testing::FakePreferences defaults;
    AppLocalization l10n(defaults);
    for (const AppLanguage language : {AppLanguage::zhHans, AppLanguage::en}) {
        // Set before the controller is built, so each window is made in the language under test.
        l10n.setLanguage(language);
        for (const LayoutCase& c : layoutCases()) {
            SCOPED_TRACE(std::string(language == AppLanguage::en ? "en: " : "zh: ") + c.name);
            // Declared before the controller that uses it, so it is destroyed after it. Each case
            // gets a new pair, and no state carries over from the one before.
            FixedStateModel model(c.state);
            SearchPanelController controller(model, l10n, {.reduceMotion = true});
            controller.show(c.state.mode);
            QQuickItem* root = controller.window().rootObject();
            ASSERT_NE(root, nullptr);
            // An item that never appears ends the whole test, so the remaining cases and languages
            // do not run. Layout faults, in contrast, are added one by one below and let the loop
            // go on.
            ASSERT_TRUE(spinUntilLaidOut([&] { return visibleItemNamed(root, c.shownItem) != nullptr; }))
                << c.shownItem << " never showed";
            std::vector<std::string> faults;
            // Called once the wait has succeeded, since sizes taken earlier could be those of an
            // unfinished layout.
            testing::collectLayoutFaults(root, faults, {"resultList"});
            for (const auto& fault : faults) ADD_FAILURE() << fault;
            controller.hide();
        }
    }
}

}  // namespace
}  // namespace tavrin
