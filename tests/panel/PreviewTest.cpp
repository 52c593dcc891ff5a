// The built-in preview reads regular files only, off the main thread and
// bounded: a FIFO typed as a path shows why it is not previewed instead of
// holding the palette while it waits for a writer.
#include "panel/PreviewContent.h"
#include "panel/QuickLookController.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tavrin {
namespace {

namespace fs = std::filesystem;

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tavrin-preview-XXXXXX";
        root_ = ::mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(root_); }
    QString path(const char* name) const { return QString::fromStdString((root_ / name).string()); }

    fs::path root_;
};

TEST_F(PreviewTest, ReadsRegularFilesOnlyAndBounded) {
    ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
    const PreviewContent fifo = PreviewContent::read(path("pipe"));
    EXPECT_EQ(fifo.failure, platform::FileError::notRegularFile) << "returned at once, no writer needed";
    EXPECT_EQ(PreviewContent::read(path(".")).failure, platform::FileError::notRegularFile);
    EXPECT_EQ(PreviewContent::read(path("missing")).failure, platform::FileError::notFound);

    std::ofstream(root_ / "long.txt") << std::string(PreviewContent::textByteLimit + 500, 'x');
    const PreviewContent text = PreviewContent::read(path("long.txt"));
    EXPECT_FALSE(text.failure);
    EXPECT_EQ(text.text.size(), PreviewContent::textByteLimit);

    QImage red(3, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(path("red.png"), "PNG"));
    const PreviewContent image = PreviewContent::read(path("red.png"));
    EXPECT_EQ(image.image.size(), QSize(3, 2));
    EXPECT_TRUE(image.text.isEmpty());
}

TEST_F(PreviewTest, AFifoTypedAsAPathDoesNotHoldThePalette) {
    if (!QGuiApplication::instance()) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tavrin_panel_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)app;
    ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);

    QuickLookController preview;
    preview.localize = [](const std::string& text) { return QString::fromStdString("[" + text + "]"); };
    bool shown = false;
    QObject::connect(&preview, &QuickLookController::builtInContentShown, [&] { shown = true; });
    preview.togglePreview(path("pipe"));
    QElapsedTimer timer;
    timer.start();
    while (!shown && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(shown);
    EXPECT_EQ(preview.shownText().toStdString(), "[这不是普通文件。]");
    EXPECT_TRUE(preview.isShowing());
    preview.close();
    EXPECT_FALSE(preview.isShowing());
}

}  // namespace
}  // namespace tavrin
