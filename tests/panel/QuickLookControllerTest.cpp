// The file preview on the virtual display. The private session bus runs no
// desktop previewer, so the palette's own preview window shows the file.
#include "panel/QuickLookController.h"
#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickView>

#include <cstdlib>
#include <fstream>
#include <utility>

namespace tavrin {
namespace {

QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "quick-look-test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}

TEST(QuickLookController, TogglesSwitchesAndClosesThePreview) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/with-peers.sh";
    application();
    testing::TemporaryFolder folder;
    const QString first = QString::fromStdString((folder.path() / "会议纪要.txt").string());
    const QString second = QString::fromStdString((folder.path() / "b.txt").string());
    std::ofstream(first.toStdString()) << "第一行\nhello";
    std::ofstream(second.toStdString()) << "second";

    QuickLookController preview;
    bool shown = false;
    QObject::connect(&preview, &QuickLookController::builtInContentShown, [&] { shown = true; });
    // The content is read off the main thread; it arrives with the events.
    const auto untilShown = [&] {
        QElapsedTimer timer;
        timer.start();
        while (!shown && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return std::exchange(shown, false);
    };
    preview.togglePreview(QString());
    EXPECT_FALSE(preview.isShowing()) << "no file, no preview";

    preview.togglePreview(first);
    ASSERT_TRUE(preview.isShowing());
    EXPECT_EQ(preview.currentPath(), first);
    auto* view = qobject_cast<QQuickView*>(preview.previewWindow());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->title(), "会议纪要.txt");
    ASSERT_TRUE(untilShown());
    EXPECT_EQ(view->rootContext()->contextProperty("previewText").toString(), "第一行\nhello") << "shown as plain text";
    EXPECT_EQ(view->status(), QQuickView::Ready);

    preview.togglePreview(second);  // another file: switches to it
    EXPECT_TRUE(preview.isShowing());
    EXPECT_EQ(preview.currentPath(), second);
    EXPECT_EQ(view->title(), "b.txt");
    ASSERT_TRUE(untilShown());
    EXPECT_EQ(preview.shownText(), "second");

    preview.togglePreview(second);  // the same file again: closes
    EXPECT_FALSE(preview.isShowing());
    EXPECT_TRUE(preview.currentPath().isEmpty());

    preview.togglePreview(first);
    preview.close();
    EXPECT_FALSE(preview.isShowing());
    EXPECT_FALSE(view->isVisible());
}

}  // namespace
}  // namespace tavrin
