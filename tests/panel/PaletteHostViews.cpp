/*
 * Turns what the palette window currently draws into "key=value" lines for a state file.
 * writeStateFile opens the file and lets its caller write the lines. writeViewLines, given such a
 * stream, has viewReport walk the visible item tree into one ViewReport, then adds facts about the
 * windows and the open engine menu. The count of QML warnings is shared by the whole process and
 * grows only while countQmlWarnings is installed as Qt's message handler.
 */
#include "panel/PaletteHostViews.h"

#include "panel/QuickLookController.h"
#include "panel/SearchPanel.h"
#include "panel/SearchPanelController.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QWindow>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <set>

namespace tavrin::testing {
namespace {

int qmlWarnings = 0;

// What the views show: the visible items that carry a name, the entries of
// the actions menu, and the item that has the keyboard.
struct ViewReport {
    // A set, so the many items named "resultRow" give one sorted entry; drawnRows holds how many
    // there are.
    std::set<std::string> shown;
    int actionEntries = 0;
    int drawnRows = 0;
    double firstRowY = -1;  // the top of the highest drawn row in the window
    std::string focus;
    std::string drawnAnswer;  // of the lowest answer bubble
    double drawnAnswerY = -1;
    std::string stopAt;
    std::map<std::string, std::string> clickAt;  // name -> "x,y" on the screen
    // Must be filled in before collect runs: at 0, no button with its centre inside the window
    // would count as reachable.
    int reachableHeight = 0;  // the window's shape: a click below it goes to the window behind
};

// The buttons that close a layer, reported with where a click reaches them.
bool closesALayer(const QString& name) {
    return name == "fileDetailsClose" || name == "aiContextCancel" || name == "webEngineControl";
}

std::string screenPoint(const QQuickItem* item, QPointF at) {
    const QPointF point = item->mapToGlobal(at);
    return std::to_string(qRound(point.x())) + "," + std::to_string(qRound(point.y()));
}

// The text a text item draws, without its formatting.
std::string drawnText(const QQuickItem* item) {
    QString text;
    // getText is called by name through the meta-object, which needs a non-const object, hence the
    // cast. If the call fails, the text stays empty.
    QMetaObject::invokeMethod(const_cast<QQuickItem*>(item), "getText", Q_RETURN_ARG(QString, text), Q_ARG(int, 0),
                              Q_ARG(int, item->property("length").toInt()));
    // Qt's rich text separates paragraphs and lines with their own Unicode characters. oneLine
    // knows only '\n', so they are converted here.
    text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    return text.toStdString();
}

// Walks depth first and stops at a hidden item, so nothing below it is reported. Unnamed items are
// not recorded themselves, but their children are still visited.
void collect(const QQuickItem* item, ViewReport& report) {
    if (!item->isVisible()) return;
    const QString name = item->objectName();
    if (!name.isEmpty()) {
        report.shown.insert(name.toStdString());
        if (name.startsWith("resultAction:")) ++report.actionEntries;
        if (name == "resultRow") {
            ++report.drawnRows;
            // Scene coordinates, because rows may sit under different parents and their own y
            // values would not compare.
            const double top = item->mapToScene({0, 0}).y();
            if (report.firstRowY < 0 || top < report.firstRowY) report.firstRowY = top;
        }
        // The largest y wins: with bubbles at 40 and 220, the second replaces the first. On a tie
        // the one visited later is kept.
        if (name == "aiAnswer" && item->mapToScene({0, 0}).y() >= report.drawnAnswerY) {
            report.drawnAnswerY = item->mapToScene({0, 0}).y();
            report.drawnAnswer = drawnText(item);
        }
        if (name == "footerStop") report.stopAt = screenPoint(item, {item->width() / 2, item->height() / 2});
        const QPointF centre(item->width() / 2, item->height() / 2);
        // Judged by the button's centre, where the click would go: with a reachable height of 280,
        // a centre at y 300 is left out and gets no "at:" line.
        if (closesALayer(name) && item->mapToScene(centre).y() < report.reachableHeight) {
            report.clickAt[name.toStdString()] = screenPoint(item, centre);
        }
    }
    for (const QQuickItem* child : item->childItems()) collect(child, report);
}

ViewReport viewReport(SearchPanelController& controller) {
    ViewReport report;
    if (auto* root = controller.window().rootObject()) {
        report.reachableHeight = controller.window().shownHeight();
        collect(root, report);
        report.clickAt["outside"] = screenPoint(root, {14, 14});
        // A corner of the palette that the preview window does not cover.
        if (const QWindow* preview = controller.quickLook().previewWindow(); preview && preview->isVisible()) {
            const qreal w = root->width(), h = root->height();
            // Tried in this order, each 14 in from the edges; the first one outside the preview's
            // frame is taken. If the preview covers all four, "outsidePreview" is absent.
            for (const QPointF corner : {QPointF(14, 14), QPointF(w - 14, 14), QPointF(14, h - 14), QPointF(w - 14, h - 14)}) {
                if (preview->frameGeometry().contains(root->mapToGlobal(corner).toPoint())) continue;
                report.clickAt["outsidePreview"] = screenPoint(root, corner);
                break;
            }
        }
    }
    // Stays empty both when nothing has the focus and when the focused item has no name.
    if (auto* focused = controller.window().activeFocusItem()) report.focus = focused->objectName().toStdString();
    return report;
}

}  // namespace

// Keeps a value on one line of the state file. A '\r' is dropped, so a Windows line break also
// becomes a single \n.
std::string oneLine(std::string_view text) {
    std::string line;
    for (char c : text) {
        if (c == '\n') line += "\\n";
        else if (c != '\r') line += c;
    }
    return line;
}

// A message counts as QML's if its source file, its text or its category says so; debug and info
// messages are not counted. Everything is printed, since an installed handler replaces Qt's own
// output.
void countQmlWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const bool fromQml = (context.file && QString::fromUtf8(context.file).endsWith(".qml")) ||
                         message.contains(".qml:") || (context.category && QByteArray(context.category).startsWith("qml"));
    if (fromQml && type != QtDebugMsg && type != QtInfoMsg) ++qmlWarnings;
    std::cerr << message.toStdString() << '\n';
}

int qmlWarningCount() { return qmlWarnings; }

// Depth first, returning the first match in child order. A match under a hidden parent is not
// found, and a null item gives null.
QQuickItem* findVisibleItem(QQuickItem* item, const QString& name) {
    if (!item || !item->isVisible()) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findVisibleItem(child, name)) return found;
    }
    return nullptr;
}

QObject* engineMenu(SearchPanelController& controller) {
    QQuickItem* control = findVisibleItem(controller.window().rootObject(), "webEngineControl");
    // Looks through the control's object children rather than its visual children. Null while the
    // control is hidden, so callers must check.
    return control ? control->findChild<QObject*>("webEngineMenu") : nullptr;
}

namespace {

// The open engine menu's entries, each as "label@x,y,w,h" on the screen
// (label: the entry's text, or the name of the divider and of the last
// entry), separated by ";".
std::string engineMenuItems(QObject* menu) {
    if (!menu || !menu->property("opened").toBool()) return {};
    std::string items;
    for (int i = 0, count = menu->property("count").toInt(); i < count; ++i) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
        if (!item || !item->isVisible()) continue;
        const QString text = item->property("text").toString();
        const QPointF at = item->mapToGlobal(QPointF(0, 0));
        // An entry without a text property yields an empty string, and its object name is used
        // instead.
        items += (items.empty() ? "" : ";") + (text.isEmpty() ? item->objectName() : text).toStdString() + "@" +
                 std::to_string(qRound(at.x())) + "," + std::to_string(qRound(at.y())) + "," +
                 std::to_string(qRound(item->width())) + "," + std::to_string(qRound(item->height()));
    }
    return items;
}

}  // namespace

void writeViewLines(std::ostream& out, SearchPanelController& controller) {
    const ViewReport views = viewReport(controller);
    std::string shown;
    for (const std::string& name : views.shown) shown += (shown.empty() ? "" : ",") + name;
    QObject* menu = engineMenu(controller);
    // Null when no window of this program has the keyboard, which is written as an empty value.
    const QWindow* keyboard = QGuiApplication::focusWindow();
    out << "visible=" << (controller.isVisible() ? 1 : 0) << '\n'
        << "keyboardAt="
        << (!keyboard                                            ? ""
            : keyboard == &controller.window()                   ? "palette"
            : keyboard == controller.quickLook().previewWindow() ? "preview"
                                                                 : "other")
        << '\n'
        << "panelHeight=" << controller.window().panelHeight() << '\n'
        << "opacity=" << controller.window().opacity() << '\n'
        << "engineMenuOpen=" << (menu && menu->property("opened").toBool() ? 1 : 0) << '\n'
        << "engineMenuItems=" << engineMenuItems(menu) << '\n'
        << "drawnRows=" << views.drawnRows << '\n'
        << "firstRowY=" << qRound(views.firstRowY) << '\n'
        << "shown=" << shown << '\n'
        << "actions=" << views.actionEntries << '\n'
        << "focus=" << views.focus << '\n'
        << "qmlWarnings=" << qmlWarnings << '\n'
        << "drawnAnswer=" << oneLine(views.drawnAnswer) << '\n'
        << "stopAt=" << views.stopAt << '\n'
        << "preview=" << (controller.quickLook().isShowing() ? 1 : 0) << '\n';
    for (const auto& [name, at] : views.clickAt) out << "at:" << name << '=' << at << '\n';
}

SearchResultItem hostFileRow(const std::filesystem::path& path) {
    SearchResultItem row;
    row.id = "file:" + path.string();
    row.title = path.filename().string();
    row.subtitle = path.parent_path().string();
    row.kind = SearchResultKind::file;
    row.reason = "名称匹配";
    row.url = Url::fromFilePath(path.string());
    return row;
}

void writeStateFile(const std::filesystem::path& path, const std::function<void(std::ostream&)>& lines) {
    std::filesystem::path aside = path;
    // Beside the target, so the rename stays within one file system and a reader sees either the
    // old state or the complete new one.
    aside += ".new";
    {
        // The inner block closes the stream, and so flushes it, before the rename.
        std::ofstream out(aside, std::ios::trunc);
        // Static, so it rises by one with each write and tells two otherwise equal states apart.
        static std::uint64_t reports = 0;
        lines(out);
        out << "report=" << ++reports << '\n' << "ready=1\n";
    }
    std::filesystem::rename(aside, path);
}

}  // namespace tavrin::testing
