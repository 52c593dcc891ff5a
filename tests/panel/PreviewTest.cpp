// The built-in preview reads regular files only, off the main thread and
// bounded: a FIFO typed as a path shows why it is not previewed instead of
// holding the palette while it waits for a writer.
#include "panel/PreviewContent.h"
#include "panel/QuickLookController.h"

#include "support/OffscreenGuiApplication.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QThread>
#include <QUrl>

#include <functional>
#include <mutex>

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

bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return condition();
}

// The desktop's previewer as the palette sees it: the well-known name on the
// session bus, ShowFile and Close, the "Visible" property's change signal.
// It has its own bus connection in its own thread, so the palette's blocking
// ShowFile call is answered while the test's thread waits in it.
class FakeDesktopPreviewer {
public:
    static constexpr const char* service = "org.gnome.NautilusPreviewer2";
    static constexpr const char* path = "/org/gnome/NautilusPreviewer2";

    FakeDesktopPreviewer() {
        thread_.start();
        context_.moveToThread(&thread_);
        onThread([this] {
            connection_ = std::make_unique<QDBusConnection>(
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-desktop-previewer")));
            object_ = std::make_unique<Object>(*this);
            registered_ = connection_->isConnected() && connection_->registerVirtualObject(path, object_.get()) &&
                          connection_->registerService(service);
        });
    }
    ~FakeDesktopPreviewer() {
        QThread* const home = QThread::currentThread();
        onThread([this, home] {
            connection_->unregisterService(service);
            connection_->unregisterObject(path);
            object_.reset();
            connection_.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-desktop-previewer"));
            context_.moveToThread(home);
        });
        thread_.quit();
        thread_.wait();
    }

    bool registered() const { return registered_; }
    QString lastShownUri() const {
        std::lock_guard lock(mutex_);
        return lastShownUri_;
    }
    void userClosesTheWindow() {
        onThread([this] {
            QDBusMessage signal = QDBusMessage::createSignal(path, "org.freedesktop.DBus.Properties", "PropertiesChanged");
            signal << QString::fromLatin1(service) << QVariantMap{{QStringLiteral("Visible"), false}} << QStringList();
            connection_->send(signal);
        });
    }
    void quits() {
        onThread([this] { connection_->unregisterService(service); });
    }

private:
    class Object : public QDBusVirtualObject {
    public:
        explicit Object(FakeDesktopPreviewer& owner) : owner_(owner) {}
        QString introspect(const QString&) const override { return {}; }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
            if (message.member() == QLatin1String("ShowFile") && !message.arguments().isEmpty()) {
                std::lock_guard lock(owner_.mutex_);
                owner_.lastShownUri_ = message.arguments().front().toString();
            }
            connection.send(message.createReply());
            return true;
        }

    private:
        FakeDesktopPreviewer& owner_;
    };

    void onThread(const std::function<void()>& work) {
        QMetaObject::invokeMethod(&context_, work, Qt::BlockingQueuedConnection);
    }

    QThread thread_;
    QObject context_;
    std::unique_ptr<QDBusConnection> connection_;
    std::unique_ptr<Object> object_;
    bool registered_ = false;
    mutable std::mutex mutex_;
    QString lastShownUri_;
};

TEST_F(PreviewTest, TheDesktopPreviewerClosingEndsThePreview) {
    test::ensureOffscreenGuiApplication();
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus (run under scripts/with-peers.sh)";
    std::ofstream(root_ / "notes.txt") << "text\n";

    // Closed by the user: its window reports itself hidden.
    {
        FakeDesktopPreviewer previewer;
        ASSERT_TRUE(previewer.registered());
        QuickLookController preview;
        int closings = 0;
        preview.onDesktopPreviewerClosed = [&] { ++closings; };
        preview.togglePreview(path("notes.txt"));
        EXPECT_EQ(previewer.lastShownUri(), QUrl::fromLocalFile(path("notes.txt")).toString());
        EXPECT_TRUE(preview.isShowing());
        EXPECT_EQ(preview.previewWindow(), nullptr) << "the built-in window opened beside the desktop's";

        previewer.userClosesTheWindow();
        ASSERT_TRUE(waitFor([&] { return closings == 1; }));
        EXPECT_FALSE(preview.isShowing());
        EXPECT_TRUE(preview.currentPath().isEmpty());
    }
    // Gone from the bus (it quit or crashed) while showing.
    {
        FakeDesktopPreviewer previewer;
        ASSERT_TRUE(previewer.registered());
        QuickLookController preview;
        int closings = 0;
        preview.onDesktopPreviewerClosed = [&] { ++closings; };
        preview.togglePreview(path("notes.txt"));
        ASSERT_TRUE(preview.isShowing());
        previewer.quits();
        ASSERT_TRUE(waitFor([&] { return closings == 1; }));
        EXPECT_FALSE(preview.isShowing());
    }
}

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
    test::ensureOffscreenGuiApplication();
    ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);

    QuickLookController preview;
    preview.localize = [](const std::string& text) { return QString::fromStdString("[" + text + "]"); };
    bool shown = false;
    QObject::connect(&preview, &QuickLookController::builtInContentShown, [&] { shown = true; });
    preview.togglePreview(path("pipe"));
    ASSERT_TRUE(waitFor([&] { return shown; }));
    EXPECT_EQ(preview.shownText().toStdString(), "[这不是普通文件。]");
    EXPECT_TRUE(preview.isShowing());
    preview.close();
    EXPECT_FALSE(preview.isShowing());
}

}  // namespace
}  // namespace tavrin
