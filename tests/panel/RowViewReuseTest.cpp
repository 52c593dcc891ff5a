// The list reuses its row views (rows that stay are updated in place, views
// of rows that go are kept for the next rows): every row, in a view that
// showed another row before, shows its own title, subtitle, icon, selection
// and accessible texts, however the list grows, shrinks and empties between
// queries.
#include "core/i18n/AppLocalization.h"
#include "IdlePaletteModel.h"
#include "panel/ResultRowsModel.h"
#include "panel/SearchPanel.h"
#include "panel/SearchPanelController.h"
#include "support/FakePreferences.h"
#include "support/OffscreenGuiApplication.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>

#include <functional>
#include <string>
#include <vector>

namespace tavrin {
namespace {

// A model whose state the test sets; the palette hears of each change.
class SettableModel : public testing::IdlePaletteModel {
public:
    PanelViewState viewState() const override { return state_; }
    Subscription onChange(std::function<void()> listener) override {
        listener_ = std::move(listener);
        return Subscription([this] { listener_ = nullptr; });
    }
    void set(PanelViewState state) {
        state_ = std::move(state);
        if (listener_) listener_();
    }

private:
    PanelViewState state_;
    std::function<void()> listener_;
};

// Rows of one query: applications (the icon their entry names), files and
// folders (the icon of their kind), each with its own texts.
PanelViewState rowsOf(const std::string& query, int count, int selected = 0) {
    PanelViewState state;
    state.query = query;
    state.hasPresentedLocalResults = true;
    state.selectedIndex = selected;
    for (int i = 0; i < count; ++i) {
        SearchResultItem row;
        const std::string name = query + "-" + std::to_string(i);
        switch (i % 3) {
        case 0:
            row.kind = SearchResultKind::application;
            row.url = Url::fromFilePath("/usr/share/applications/" + name + ".desktop");
            break;
        case 1:
            row.kind = SearchResultKind::file;
            row.url = Url::fromFilePath("/home/user/" + name + (i % 2 ? ".pdf" : ".txt"));
            break;
        default:
            row.kind = SearchResultKind::folder;
            row.url = Url::fromFilePath("/home/user/" + name);
            break;
        }
        row.id = "test:" + name;
        row.title = name;
        row.subtitle = "/place/of/" + name;
        row.reason = "名称匹配";
        state.results.push_back(row);
    }
    return state;
}

struct RowViews {
    std::vector<QQuickItem*> shown;
    std::vector<QQuickItem*> built;  // shown, or hidden and kept for reuse
};

void collectRows(QQuickItem* item, RowViews& views) {
    for (QQuickItem* child : item->childItems()) {
        if (child->objectName() == QLatin1String("resultRow")) {
            views.built.push_back(child);
            if (child->isVisible()) views.shown.push_back(child);
            continue;
        }
        collectRows(child, views);
    }
}

RowViews rowViews(SearchPanelController& controller) {
    RowViews views;
    QQuickItem* root = controller.window().rootObject();
    if (auto* list = root ? root->findChild<QQuickItem*>("resultList") : nullptr) collectRows(list, views);
    return views;
}

bool spinUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Every shown view against the row model's row at its index; empty when
// all agree and at least `atLeast` rows are shown.
std::string mismatches(SearchPanelController& controller, int atLeast) {
    const auto* rows = qobject_cast<QAbstractItemModel*>(controller.rows());
    const RowViews views = rowViews(controller);
    if (int(views.shown.size()) < atLeast) return "only " + std::to_string(views.shown.size()) + " rows shown";
    std::string found;
    for (QQuickItem* view : views.shown) {
        const int index = view->property("index").toInt();
        if (index >= rows->rowCount()) {
            found += "a view for row " + std::to_string(index) + " beyond the rows; ";
            continue;
        }
        for (const auto& [role, property] :
             std::vector<std::pair<int, const char*>>{{ResultRowsModel::TitleRole, "title"},
                                                      {ResultRowsModel::SubtitleRole, "subtitle"},
                                                      {ResultRowsModel::IconSourceRole, "iconSource"},
                                                      {ResultRowsModel::ShowsFileIconRole, "showsFileIcon"},
                                                      {ResultRowsModel::SelectedRole, "selected"},
                                                      {ResultRowsModel::AccessibleNameRole, "accessibleName"},
                                                      {ResultRowsModel::AccessibleHintRole, "accessibleHint"}}) {
            const QVariant expected = rows->data(rows->index(index, 0), role);
            const QVariant shown = view->property(property);
            if (shown != expected) {
                found += "row " + std::to_string(index) + " " + property + ": " + shown.toString().toStdString() +
                         " instead of " + expected.toString().toStdString() + "; ";
            }
        }
    }
    return found;
}

TEST(RowViewReuse, RowsShowTheirOwnContentInReusedViews) {
    test::ensureOffscreenGuiApplication();
    testing::FakePreferences defaults;
    AppLocalization l10n(defaults);
    SettableModel model;
    SearchPanelController controller(model, l10n, {.reduceMotion = true});

    controller.show(SearchMode::local);
    model.set(rowsOf("first", 3));
    EXPECT_TRUE(spinUntil([&] { return mismatches(controller, 3).empty(); })) << mismatches(controller, 3);

    // Growing, shrinking, emptying and growing again, with the selection
    // elsewhere: each time other rows, in views that showed rows before.
    struct Step {
        const char* query;
        int rows;
        int selected;
        int shownAtLeast;
    };
    for (const Step& step : {Step{"more", 9, 4, 5}, Step{"fewer", 2, 1, 2}, Step{"none", 0, 0, 0},
                             Step{"again", 12, 0, 5}, Step{"other", 12, 7, 5}}) {
        SCOPED_TRACE(step.query);
        model.set(rowsOf(step.query, step.rows, step.selected));
        EXPECT_TRUE(spinUntil([&] {
            return qobject_cast<QAbstractItemModel*>(controller.rows())->rowCount() == step.rows &&
                   mismatches(controller, step.shownAtLeast).empty();
        })) << mismatches(controller, step.shownAtLeast);
        if (step.rows == 0) {
            EXPECT_TRUE(rowViews(controller).shown.empty());
        }
    }
    controller.hide();
}

}  // namespace
}  // namespace tavrin
