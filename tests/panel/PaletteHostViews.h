#pragma once
// What the palette hosts report of the palette's window and views, apart
// from any model: which named views are visible, which has the keyboard,
// which window has it, the panel's drawn height and opacity, the engine
// menu, the preview, and where a click reaches the buttons that close a
// layer; and the file row both hosts show. Both (the one over the real
// search model and the one over a scripted model of the layers alone)
// write these lines into their state files; the end-to-end test reads them.

#include "core/results/SearchResultItem.h"

#include <QtGlobal>

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

class QObject;
class QQuickItem;
class QString;

namespace tavrin {
class SearchPanelController;
}

namespace tavrin::testing {

// Counts the QML engine's warnings (each is also printed); install with
// qInstallMessageHandler before the window loads.
void countQmlWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message);
int qmlWarningCount();

// The visible item named `name` below `item`, through the item tree (items
// a view makes for a model are not QObject children of the view).
QQuickItem* findVisibleItem(QQuickItem* item, const QString& name);
// Web mode's engine menu, while its control is visible.
QObject* engineMenu(SearchPanelController& controller);

// Writes the view lines: visible, keyboardAt, panelHeight, opacity,
// engineMenuOpen, engineMenuItems (the open menu's entries where they are
// on the screen), drawnRows, shown, actions, focus, qmlWarnings,
// drawnAnswer, stopAt, preview and the at:<name> points.
void writeViewLines(std::ostream& out, SearchPanelController& controller);

// A value on one line of the state file: line breaks written as \n.
std::string oneLine(std::string_view text);

// A local file's row, as a name search lists it.
SearchResultItem hostFileRow(const std::filesystem::path& path);

// Writes the state file aside and renames it into place, so a reader never
// sees half a state; "report=N" (the how-manieth write this is) and
// "ready=1" end it. A reader that sees the report number move knows the
// host is running, not stalled on a loaded machine with its last state.
void writeStateFile(const std::filesystem::path& path, const std::function<void(std::ostream&)>& lines);

}  // namespace tavrin::testing
