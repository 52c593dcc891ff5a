#pragma once
// One QGuiApplication for a test program, created on first use; on the
// offscreen platform unless the program already made one.

#include <QGuiApplication>

namespace tavrin::test {

inline void ensureOffscreenGuiApplication() {
    if (!QGuiApplication::instance()) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tavrin_panel_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)app;
}

}  // namespace tavrin::test
