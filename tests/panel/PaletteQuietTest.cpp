// The palette tells the application when it goes quiet (the application
// gives memory back then): once the typed query's search has ended and its
// rows are drawn, and once the palette is hidden; never while a search of
// the typed query waits or runs, and not on the way to a showing's frame.
#include "core/i18n/AppLocalization.h"
#include "IdlePaletteModel.h"
#include "panel/SearchPanel.h"
#include "panel/SearchPanelController.h"
#include "support/FakePreferences.h"

#include "support/OffscreenGuiApplication.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>

#include <functional>
#include <string>

namespace tavrin {
namespace {

// A model whose search the test moves from step to step.
class SteppedSearchModel : public testing::IdlePaletteModel {
public:
    PanelViewState viewState() const override { return state_; }
    Subscription onChange(std::function<void()> changed) override {
        changed_ = std::move(changed);
        return Subscription([this] { changed_ = nullptr; });
    }

    enum class Step { scheduled, searching, ended };
    void move(const std::string& query, Step step) {
        state_.query = query;
        state_.isSearchScheduled = step != Step::ended;
        state_.isSearching = step == Step::searching;
        state_.results.clear();
        if (step == Step::ended) {
            SearchResultItem row;
            row.id = query;
            row.title = query;
            state_.results.push_back(row);
        }
        if (changed_) changed_();
    }

private:
    PanelViewState state_;
    std::function<void()> changed_;
};

// Runs the event loop for `milliseconds`, or until `done` holds.
bool runEventsUntil(int milliseconds, const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

void runEventsFor(int milliseconds) { runEventsUntil(milliseconds, [] { return false; }); }

TEST(PaletteQuiet, ATypedSearchIsQuietOnceItEndsAndAHiddenPaletteAtOnce) {
    test::ensureOffscreenGuiApplication();
    testing::FakePreferences defaults;
    AppLocalization l10n(defaults);
    for (const bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion ? "reduced motion" : "animated");
        SteppedSearchModel model;
        int quiet = 0;
        SearchPanelController controller(model, l10n, {.reduceMotion = reduceMotion, .whenQuiet = [&] { ++quiet; }});
        controller.show(SearchMode::local);
        runEventsFor(300);
        EXPECT_EQ(quiet, 0) << "a showing with nothing typed";

        // Each key schedules the search again: the palette stays busy.
        for (const char* query : {"b", "be", "ben"}) {
            model.move(query, SteppedSearchModel::Step::scheduled);
            runEventsFor(40);
        }
        model.move("ben", SteppedSearchModel::Step::searching);
        runEventsFor(400);
        EXPECT_EQ(quiet, 0) << "while the search waits or runs";

        model.move("ben", SteppedSearchModel::Step::ended);
        EXPECT_EQ(quiet, 0) << "within the turn that lists the rows";
        EXPECT_TRUE(runEventsUntil(2000, [&] { return quiet == 1; }));
        runEventsFor(400);
        EXPECT_EQ(quiet, 1) << "once for one search";

        // A search that ends and a key that comes before the palette is quiet.
        model.move("benc", SteppedSearchModel::Step::scheduled);
        runEventsFor(40);
        model.move("benc", SteppedSearchModel::Step::ended);
        model.move("bench", SteppedSearchModel::Step::scheduled);
        runEventsFor(400);
        EXPECT_EQ(quiet, 1) << "the next key came first";

        controller.hide();
        EXPECT_TRUE(runEventsUntil(2000, [&] { return quiet == 2; })) << "hidden";
        EXPECT_FALSE(controller.isVisible());
    }
}

TEST(PaletteQuiet, AShowingRightAfterAHideIsNotHeldByIt) {
    test::ensureOffscreenGuiApplication();
    testing::FakePreferences defaults;
    AppLocalization l10n(defaults);
    SteppedSearchModel model;
    int quiet = 0;
    SearchPanelController controller(model, l10n, {.reduceMotion = true, .whenQuiet = [&] { ++quiet; }});
    controller.show(SearchMode::local);
    runEventsFor(100);
    controller.hide();
    controller.show(SearchMode::local);
    runEventsFor(400);
    EXPECT_EQ(quiet, 0);
    controller.hide();
    EXPECT_TRUE(runEventsUntil(2000, [&] { return quiet == 1; }));
}

}  // namespace
}  // namespace tavrin
