// The built-in preview reads regular files only, off the main thread and
// bounded: a FIFO typed as a path shows why it is not previewed instead of
// holding the palette while it waits for a writer.
#include "core/i18n/AppLocalization.h"
#include "model/FileActionsDetails.h"
#include "panel/FileDetailsCard.h"
#include "panel/PreviewContent.h"
#include "panel/QuickLookController.h"
#include "platform/linux/xdg/SharedMimeTypeDescriber.h"

#include "support/FakePreferences.h"

#include "support/OffscreenGuiApplication.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QColor>
#include <QImage>
#include <QLocale>
#include <QThread>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <mutex>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty directory of its own and removes it with everything in it afterwards,
// so files of the same name in different tests do not meet.
class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tavrin-preview-XXXXXX";
        root_ = ::mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(root_); }
    QString path(const char* name) const { return QString::fromStdString((root_ / name).string()); }

    fs::path root_;
};

// Runs the event loop until the condition holds or ten seconds have passed. Without it queued
// signals and bus messages would never reach the test's thread. The condition is asked again at
// the end, so one that became true during the last round still counts, and it must therefore bear
// being called many times.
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
    // The palette finds the desktop's previewer by this name and path, so both have to match what
    // it looks for.
    static constexpr const char* service = "org.gnome.NautilusPreviewer2";
    static constexpr const char* path = "/org/gnome/NautilusPreviewer2";

    // The thread is started and context_ moved into it before the first onThread call, because
    // that call waits for context_'s thread to do the work. Setting up the bus objects there too
    // means that messages are handled on that thread.
    FakeDesktopPreviewer() {
        thread_.start();
        context_.moveToThread(&thread_);
        onThread([this] {
            // A named connection of its own, separate from the shared one that sessionBus()
            // returns. The name stays taken in this process until disconnectFromBus, which the
            // destructor calls, so the next instance can open it anew.
            connection_ = std::make_unique<QDBusConnection>(
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-desktop-previewer")));
            object_ = std::make_unique<Object>(*this);
            // The object is registered before the service name, so whoever sees the name appear
            // can already call the object. The result is false without a bus or when the name
            // cannot be obtained, and the tests assert it before going on.
            registered_ = connection_->isConnected() && connection_->registerVirtualObject(path, object_.get()) &&
                          connection_->registerService(service);
        });
    }
    // Undoes the setup on the bus thread while its event loop still runs. The service and the
    // object go first, then the C++ objects, and the named connection is closed last.
    ~FakeDesktopPreviewer() {
        QThread* const home = QThread::currentThread();
        onThread([this, home] {
            connection_->unregisterService(service);
            connection_->unregisterObject(path);
            object_.reset();
            connection_.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-desktop-previewer"));
            // Qt lets an object be moved only from the thread it lives in, so context_ has to be
            // sent back from here. Once the thread has ended nobody could do that, and context_
            // would be destroyed while belonging to a finished thread.
            context_.moveToThread(home);
        });
        // Ends the event loop and waits for the thread to finish, since a QThread must not be
        // destroyed while it is running.
        thread_.quit();
        thread_.wait();
    }

    bool registered() const { return registered_; }
    QString lastShownUri() const {
        // The text is written on the bus thread while ShowFile is handled, so reading it from the
        // test needs the same lock.
        std::lock_guard lock(mutex_);
        return lastShownUri_;
    }
    void userClosesTheWindow() {
        onThread([this] {
            QDBusMessage signal = QDBusMessage::createSignal(path, "org.freedesktop.DBus.Properties", "PropertiesChanged");
            // The standard signal carries three arguments: the interface whose properties changed,
            // the changed values, and the names of properties that are merely invalid now. The
            // last list is empty but has to be sent for the signature to match.
            signal << QString::fromLatin1(service) << QVariantMap{{QStringLiteral("Visible"), false}} << QStringList();
            connection_->send(signal);
        });
    }
    // Gives up only the name, while the connection and the object stay. To anyone watching the
    // name this looks the same as a previewer that has left the bus.
    void quits() {
        onThread([this] { connection_->unregisterService(service); });
    }

private:
    // A virtual object receives every call made to its path as a raw message, so no interface has
    // to be declared for ShowFile or Close.
    class Object : public QDBusVirtualObject {
    public:
        explicit Object(FakeDesktopPreviewer& owner) : owner_(owner) {}
        QString introspect(const QString&) const override { return {}; }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
            if (message.member() == QLatin1String("ShowFile") && !message.arguments().isEmpty()) {
                // The lock covers only the storing of the URI and is released before the reply is
                // sent. The URI is therefore in place by the time the caller's ShowFile returns,
                // and the test can read it at once.
                std::lock_guard lock(owner_.mutex_);
                owner_.lastShownUri_ = message.arguments().front().toString();
            }
            // Every message is answered, also those that are otherwise ignored; a blocking caller
            // would wait for its timeout without a reply. Returning true tells Qt that the message
            // has been dealt with.
            connection.send(message.createReply());
            return true;
        }

    private:
        FakeDesktopPreviewer& owner_;
    };

    // Runs the work on the bus thread and returns when it is done, so whatever it wrote, such as
    // registered_, can be read afterwards. It must not be called from the bus thread itself, which
    // would then wait for itself forever.
    void onThread(const std::function<void()>& work) {
        QMetaObject::invokeMethod(&context_, work, Qt::BlockingQueuedConnection);
    }

    QThread thread_;
    QObject context_;
    std::unique_ptr<QDBusConnection> connection_;
    std::unique_ptr<Object> object_;
    bool registered_ = false;
    // Mutable so that the const lastShownUri() can lock it.
    mutable std::mutex mutex_;
    QString lastShownUri_;
};

TEST_F(PreviewTest, TheDesktopPreviewerClosingEndsThePreview) {
    test::ensureOffscreenGuiApplication();
    // Stops here without a session bus, as everything below depends on one.
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no session bus (run under scripts/with-peers.sh)";
    std::ofstream(root_ / "notes.txt") << "text\n";

    // Closed by the user: its window reports itself hidden.
    {
        FakeDesktopPreviewer previewer;
        ASSERT_TRUE(previewer.registered());
        QuickLookController preview;
        int closings = 0;
        preview.onDesktopPreviewerClosed = [&] { ++closings; };
        // Ends only when the previewer has answered, so the URI can be compared without waiting.
        // With a desktop previewer on the bus no built-in window may be created.
        preview.togglePreview(path("notes.txt"));
        EXPECT_EQ(previewer.lastShownUri(), QUrl::fromLocalFile(path("notes.txt")).toString());
        EXPECT_TRUE(preview.isShowing());
        EXPECT_EQ(preview.previewWindow(), nullptr) << "the built-in window opened beside the desktop's";

        previewer.userClosesTheWindow();
        // The news arrives as a bus signal, which the event loop has to deliver first. After it
        // the controller must have forgotten the path as well, not just the showing state.
        ASSERT_TRUE(waitFor([&] { return closings == 1; }));
        EXPECT_FALSE(preview.isShowing());
        EXPECT_TRUE(preview.currentPath().isEmpty());
    }
    // Gone from the bus (it quit or crashed) while showing.
    {
        // The first previewer was destroyed at the end of the block above and gave the name back,
        // so this one can register it again.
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
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here. A read that did not check the kind of file would hang the test.
    ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
    const PreviewContent fifo = PreviewContent::read(path("pipe"));
    EXPECT_EQ(fifo.failure, platform::FileError::notRegularFile) << "returned at once, no writer needed";
    EXPECT_EQ(PreviewContent::read(path("missing")).failure, platform::FileError::notFound);

    // The file is 500 bytes longer than the limit, and the text must be cut to exactly the limit
    // without being reported as a failure. One-byte letters make the number of characters equal to
    // the number of bytes.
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

// A one-page PDF, 200 by 100 points, with a black square; the cross-reference
// table's offsets counted as the objects are written.
std::string onePagePdf() {
    // An object's number is its place in this list plus one, and the references such as "3 0 R"
    // rely on that, so the order must not change. The Length of 25 counts the bytes between the
    // line breaks inside the stream and has to follow any change to the drawing commands.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
        "<< /Length 25 >>\nstream\n0 0 0 rg 10 10 50 50 re f\nendstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is where the object starts. The first one is
        // 9, the length of the header line with its line break.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t table = pdf.size();
    // The table has one entry more than there are objects, for the free entry 0 that every table
    // begins with: five entries for four objects.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        // A table entry is exactly 20 bytes long including the blank before the line break, and
        // readers rely on that. The first object's entry is "0000000009 00000 n " and a line
        // break; 24 characters leave room for the closing NUL.
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
    return pdf;
}

// Each kind of path shows as itself: text as text, an image and a PDF's first
// page as images, a folder as its first entries (folders first), and a binary
// file (also one that only claims to be a PDF) as the card of its type, size
// and dates, never as its bytes.
TEST_F(PreviewTest, EachKindShowsAsItself) {
    std::ofstream(root_ / "notes.md") << "# 标题\nhello";
    std::ofstream(root_ / "plain") << "no extension, but text\n";
    std::ofstream(root_ / "page.pdf", std::ios::binary) << onePagePdf();
    // Begins like a real PDF but has no objects, so its type is recognised and no page can be
    // drawn.
    std::ofstream(root_ / "broken.pdf", std::ios::binary) << "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n garbage";
    // The length is given because the text contains NUL bytes, at which a plain literal would end;
    // 13 includes the literal's own closing NUL. The literal is split after \x7F since the E that
    // follows is a hex digit and would become part of the escape.
    std::ofstream(root_ / "blob.bin", std::ios::binary) << std::string("\x7F" "ELF\x02\x01\x01\x00\x00\x00\x00\xFF", 13);
    fs::create_directories(root_ / "folder/zeta");
    fs::create_directories(root_ / "folder/Alpha");
    // The names test sorting by number: a9.txt has to come before a10.txt, which a comparison
    // character by character would reverse.
    for (const char* name : {"b.txt", "a10.txt", "a9.txt"}) std::ofstream(root_ / "folder" / name) << "x";

    const PreviewContent markdown = PreviewContent::read(path("notes.md"));
    EXPECT_EQ(markdown.kind, PreviewContent::Kind::text);
    EXPECT_EQ(markdown.text, "# 标题\nhello");
    EXPECT_EQ(PreviewContent::read(path("plain")).kind, PreviewContent::Kind::text) << "known by its bytes";

    const PreviewContent pdf = PreviewContent::read(path("page.pdf"));
    ASSERT_EQ(pdf.kind, PreviewContent::Kind::image);
    // The page is 200 by 100 points, so the picture must be twice as wide as it is high. It also
    // has to be drawn larger than one pixel per point.
    EXPECT_EQ(pdf.image.width(), 2 * pdf.image.height()) << "the page's own proportions";
    EXPECT_GE(pdf.image.width(), 600);
    // PDF counts from the bottom left and the image from the top left. The pixel is at 3/20 of the
    // width, which is 30 points, and at 6/10 of the height from the top, which is 40 points above
    // the bottom. Both lie inside the black square, which reaches from 10 to 60 points each way.
    EXPECT_EQ(QColor(pdf.image.pixel(pdf.image.width() * 3 / 20, pdf.image.height() * 6 / 10)), QColor(Qt::black))
        << "the page is drawn";
    EXPECT_TRUE(pdf.text.isEmpty());

    for (const char* binary : {"broken.pdf", "blob.bin"}) {
        const PreviewContent card = PreviewContent::read(path(binary));
        EXPECT_EQ(card.kind, PreviewContent::Kind::card) << binary;
        EXPECT_TRUE(card.text.isEmpty()) << binary << ": no bytes shown as text";
        EXPECT_TRUE(card.byteSize && card.modificationDate) << binary;
    }
    EXPECT_EQ(PreviewContent::read(path("broken.pdf")).mimeType, "application/pdf");

    const PreviewContent folder = PreviewContent::read(path("folder"));
    EXPECT_EQ(folder.kind, PreviewContent::Kind::folder);
    // Folders come first, marked by a slash and sorted without regard to capitals, and the files
    // follow.
    EXPECT_EQ(folder.entries, QStringList({"Alpha/", "zeta/", "a9.txt", "a10.txt", "b.txt"}));
    EXPECT_EQ(folder.entryCount, 5);
    EXPECT_FALSE(folder.byteSize) << "a folder has no size";
}

// Whether a file is shown as text is decided by its first bytes, not by its
// name: a program or random bytes named like a table or a log get the card
// (typed by what the bytes are), while text in the encodings the content
// search reads is shown as text, decoded.
TEST_F(PreviewTest, BytesNotTheNameDecideWhetherAFileIsText) {
    // Uses the first 16 KiB of the running test program as a real executable. The count is
    // asserted so that a short read cannot leave zeros in its place.
    std::string program(16 * 1024, '\0');
    {
        std::ifstream self("/proc/self/exe", std::ios::binary);
        self.read(program.data(), static_cast<std::streamsize>(program.size()));
        ASSERT_EQ(self.gcount(), static_cast<std::streamsize>(program.size()));
    }
    // The second buffer gets 1 plus a remainder of 255, so its bytes run from 1 to 255 and never
    // contain a NUL. It has to be refused as text for some other reason than a zero byte.
    std::string noise(4096, '\0'), noiseWithoutNul(4096, '\0');
    std::uint32_t seed = 2463534242u;  // xorshift: the same bytes every run
    for (std::size_t i = 0; i < noise.size(); ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        noise[i] = static_cast<char>(seed & 0xFF);
        noiseWithoutNul[i] = static_cast<char>(1 + seed % 255);
    }
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<QString> text;  // nothing: the card
    };
    // The NULs in nul-late.log come after a readable line, so a readable start is not enough. The
    // escape codes and the form feed in server.log are still text. In latin1.txt the byte E9 is
    // followed by a blank and is therefore not valid UTF-8. In utf16.txt FF FE is the byte order
    // mark, 2D 4E gives U+4E2D and 87 65 gives U+6587; the mark itself must not appear in the
    // text.
    const Case cases[] = {
        {"报告表格.csv", program, std::nullopt},
        {"random.txt", noise, std::nullopt},
        {"random.log", noise, std::nullopt},
        {"no-nul.txt", noiseWithoutNul, std::nullopt},
        {"nul-late.log", "started\n" + std::string("\0\0\0\x01", 4) + "stopped\n", std::nullopt},
        {"server.log", "\x1B[32mok\x1B[0m\tready\r\n\f", QString::fromUtf8("\x1B[32mok\x1B[0m\tready\r\n\f")},
        {"gbk.txt", "\xB1\xA8\xB8\xE6\xB1\xED\xB8\xF1\n", QString::fromUtf8("报告表格\n")},
        {"latin1.txt", "caf\xE9 cr\xE8me\n", QString::fromUtf8("café crème\n")},
        {"utf16.txt", std::string("\xFF\xFE\x2D\x4E\x87\x65", 6), QString::fromUtf8("中文")},
    };
    for (const Case& c : cases) {
        std::ofstream(root_ / c.name, std::ios::binary) << c.bytes;
        const PreviewContent content = PreviewContent::read(path(c.name));
        EXPECT_FALSE(content.failure) << c.name;
        if (c.text) {
            EXPECT_EQ(content.kind, PreviewContent::Kind::text) << c.name;
            EXPECT_EQ(content.text, *c.text) << c.name;
        } else {
            EXPECT_EQ(content.kind, PreviewContent::Kind::card) << c.name;
            EXPECT_TRUE(content.text.isEmpty()) << c.name;
            // The type has to come from the bytes as well. By its name alone the program called
            // .csv would be reported as a kind of text.
            EXPECT_FALSE(content.mimeType.startsWith("text/")) << c.name << ": " << content.mimeType.toStdString();
        }
    }
}

// What the window shows of a folder and of a file without a preview.
TEST_F(PreviewTest, TheWindowShowsAFolderAndTheCard) {
    // The controller opens a window, which needs a GUI application to exist first.
    test::ensureOffscreenGuiApplication();
    fs::create_directories(root_ / "folder/sub");
    std::ofstream(root_ / "folder/a.txt") << "x";
    std::ofstream(root_ / "blob.bin", std::ios::binary) << std::string("\x00\x01\x02\xFF", 4);
    QuickLookController preview;
    // The brackets show which parts went through localize: the labels must have them, while entry
    // names must not.
    preview.localize = [](const std::string& text) { return QString::fromStdString("[" + text + "]"); };
    preview.language = [] { return std::string("zh-Hans"); };
    bool shown = false;
    QObject::connect(&preview, &QuickLookController::builtInContentShown, [&] { shown = true; });

    preview.togglePreview(path("folder"));
    // The content is shown some time after togglePreview returns, so the test waits for the signal
    // before it looks at the window.
    ASSERT_TRUE(waitFor([&] { return shown; }));
    EXPECT_EQ(preview.shownKind(), "folder");
    EXPECT_EQ(preview.shownDetails(), "sub/\na.txt");

    // Cleared before the next file, because the true left from the folder would end the wait at
    // once and the old content would be checked. Toggling with another path while the preview is
    // open shows that path and does not close the preview.
    shown = false;
    preview.togglePreview(path("blob.bin"));
    ASSERT_TRUE(waitFor([&] { return shown; }));
    EXPECT_EQ(preview.shownKind(), "card");
    const QString card = preview.shownDetails();
    EXPECT_TRUE(card.startsWith("[类型]: ")) << card.toStdString();
    // Either word for the unit is accepted here. The date has to contain the Chinese sign for
    // year, as the language given above asks for.
    EXPECT_TRUE(card.contains("[大小]: 4 bytes") || card.contains("[大小]: 4 字节")) << card.toStdString();
    EXPECT_TRUE(card.contains("[修改时间]: ") && card.contains("年")) << card.toStdString();
    EXPECT_TRUE(preview.shownText().isEmpty());
    preview.close();
}

// Both cards name a file's kind alike, by one check of its name and first
// bytes, and in the interface language's words whatever the process's
// locale: the desktop's words for the type, the name's extension, or a plain
// word for bytes of no known kind, never a type's raw name nor the result
// tabs' plural "Files". A program named like a table is a program on both.
TEST_F(PreviewTest, BothCardsNameTheKindAlikeInTheInterfaceLanguage) {
    test::ensureOffscreenGuiApplication();
    std::string program(16 * 1024, '\0');
    {
        std::ifstream self("/proc/self/exe", std::ios::binary);
        self.read(program.data(), static_cast<std::streamsize>(program.size()));
    }
    std::string noise(4096, '\0');
    std::uint32_t seed = 88172645u;  // xorshift: the same bytes every run
    for (char& byte : noise) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        byte = static_cast<char>(seed & 0xFF);
    }
    std::ofstream(root_ / "broken.pdf", std::ios::binary) << "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n garbage";
    std::ofstream(root_ / "blob.xyz", std::ios::binary) << std::string("\x00\x01\x02\xFF", 4);
    std::ofstream(root_ / "firmware", std::ios::binary) << noise;
    std::ofstream(root_ / "report.csv", std::ios::binary) << program;
    const QLocale processLocale;
    // German is none of the languages tested, so any text taken from the process's locale would
    // come out in German and fail. The former default is kept above and put back at the end.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        const char* language;
        const char* file;
        const char* kind;
        const char* size;  // checked where given
    };
    // Each file appears once per language. The broken PDF is 23 bytes long: 9 for the first line,
    // 6 for the second with its line break, and 8 for " garbage". The file blob.xyz is named after
    // its extension, while firmware has none and falls back to the plain word. The size is left
    // out where only the kind matters.
    const Case cases[] = {
        {"zh-Hans", "broken.pdf", "PDF 文档", "大小: 23 字节"},
        {"en", "broken.pdf", "PDF document", "Size: 23 bytes"},
        {"zh-Hans", "blob.xyz", "XYZ 文件", "大小: 4 字节"},
        {"en", "blob.xyz", "XYZ File", "Size: 4 bytes"},
        {"zh-Hans", "firmware", "二进制文件", nullptr},
        {"en", "firmware", "Binary file", nullptr},
        {"zh-Hans", "report.csv", "可执行文件", nullptr},
        {"en", "report.csv", "Executable", nullptr},
    };
    // One describer serves both cards in all the cases, so a difference between them cannot come
    // from reading the types twice.
    const auto types = std::make_shared<platform::SharedMimeTypeDescriber>(std::vector<std::string>{"/usr/share"});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.file);
        // Each case has preferences of its own, with the language set before AppLocalization is
        // built, so nothing is carried over from the case before.
        testing::FakePreferences preferences;
        preferences.setString("appLanguage", c.language);
        const AppLocalization l10n(preferences);

        // This is the path of the details card: read the file's details, then put its kind into
        // words. It is asserted because the result is dereferenced right after.
        const auto details = readFileDetails(Url::fromFilePath((root_ / c.file).string()), "", types.get(),
                                             l10n.resolvedLocale());
        ASSERT_TRUE(details);
        EXPECT_EQ(fileDetailsTypeText(*details, l10n), c.kind) << "the details card";

        QuickLookController preview;
        preview.localize = [&](const std::string& text) { return QString::fromStdString(l10n.localized(text)); };
        // Takes the kind's words through fileTypeText with the same l10n as the details card. The
        // functions capture l10n by reference, which holds because it is declared before preview
        // and so outlives it.
        preview.localizeKind = [&](const std::string& kind) { return QString::fromStdString(fileTypeText(kind, l10n)); };
        preview.language = [&] { return l10n.resolvedLocale(); };
        preview.fileTypes = types;
        bool shown = false;
        QObject::connect(&preview, &QuickLookController::builtInContentShown, [&] { shown = true; });
        preview.togglePreview(path(c.file));
        ASSERT_TRUE(waitFor([&] { return shown; }));
        ASSERT_EQ(preview.shownKind(), "card");
        // The first line must be the kind and the second the size. Asking with value() gives an
        // empty string for a missing line, so a shorter card fails the comparison and does not
        // stop the program.
        const QStringList lines = preview.shownDetails().split(u'\n');
        EXPECT_EQ(lines.value(0), QString::fromStdString(l10n.localized("类型") + ": " + c.kind)) << "the preview's card";
        if (c.size) {
            EXPECT_EQ(lines.value(1), QString::fromUtf8(c.size)) << preview.shownDetails().toStdString();
        }
        preview.close();
    }
    QLocale::setDefault(processLocale);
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
    // The brackets show that the reason went through localize like any other text. It is shown as
    // the content of an open preview, so the preview counts as showing until it is closed.
    EXPECT_EQ(preview.shownText().toStdString(), "[这不是普通文件。]");
    EXPECT_TRUE(preview.isShowing());
    preview.close();
    EXPECT_FALSE(preview.isShowing());
}

}  // namespace
}  // namespace tavrin
