// The palette as the shell drives it, on the virtual display: a capture
// that takes the palette off the screen takes the file preview away first,
// so the capture never shows the preview in the palette's place, and goes
// on only once the display has unmapped the palette.
#include "app/PalettePanel.h"
#include "support/model/ModelHarness.h"
#include "support/QmlWarnings.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWindow>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

namespace tavrin {
namespace {

using PalettePanelCaptureTest = testing::FailOnQmlWarnings;

bool captureTestWaitsFor(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// The visible top-level window titled `title`, if any.
QWindow* captureTestVisibleWindow(const QString& title) {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->title() == title) return window;
    }
    return nullptr;
}

TEST_F(PalettePanelCaptureTest, ACaptureTakesThePreviewAwayWithThePalette) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/with-peers.sh";
    {
        testing::ModelHarness harness;
        const std::string file = (harness.folder.path() / "截图说明.txt").string();
        std::ofstream(file) << "hello\n";
        PalettePanel panel([&harness]() -> SearchAppModel& { return harness.model(); }, harness.main,
                           *harness.localization, [] {});
        panel.show(SearchMode::local);
        harness.pump();
        ASSERT_TRUE(panel.isVisible());

        SearchResultItem row;
        row.id = "file:" + file;
        row.title = "截图说明.txt";
        row.kind = SearchResultKind::file;
        row.url = Url::fromFilePath(file);
        harness.model().requestPreview(row);
        ASSERT_TRUE(captureTestWaitsFor([] { return captureTestVisibleWindow("截图说明.txt") != nullptr; }));

        // Told once the display no longer shows it: the capture's still comes next.
        QWindow* palette = captureTestVisibleWindow(QStringLiteral("岚衡"));
        ASSERT_NE(palette, nullptr);
        int gone = 0;
        bool exposedWhenGone = true;
        panel.orderOutForCapture([&] {
            ++gone;
            exposedWhenGone = palette->isExposed();
        });
        panel.orderOutForCapture([&] { ++gone; });  // a second request waits for the same moment
        EXPECT_FALSE(panel.isVisible());
        EXPECT_EQ(captureTestVisibleWindow("截图说明.txt"), nullptr) << "the preview stayed on screen for the capture";
        ASSERT_TRUE(captureTestWaitsFor([&] { return gone == 2; }));
        EXPECT_FALSE(exposedWhenGone) << "the capture was told to go on while the palette was still mapped";
        // Not shown: told at once.
        panel.orderOutForCapture([&] { ++gone; });
        EXPECT_EQ(gone, 3);
        // Shown again after the capture, the palette comes without the preview.
        panel.show(SearchMode::local);
        harness.pump();
        EXPECT_TRUE(panel.isVisible());
        EXPECT_EQ(captureTestVisibleWindow("截图说明.txt"), nullptr);
        panel.hide();
        captureTestWaitsFor([&] { return !panel.isVisible(); });
    }
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace tavrin
