/*
 * Runs one preview at a time, either by asking the desktop's previewer over D-Bus or by filling a
 * QML window of its own. A toggle tries D-Bus first and falls back to the window when the service
 * is absent or does not reply properly. The window path clears the old content, reads the new file
 * on a pool thread and posts the result back to the main thread, where it is published as QML
 * context properties. A generation counter ties each result to its request: a new built-in preview
 * or a close raises it, and results with an older number are dropped. The decoded picture travels
 * separately, through a mutex-guarded image provider.
 */
#include "panel/QuickLookController.h"

#include "panel/FileDateText.h"
#include "panel/PreviewContent.h"
#include "sources/files/FileKindDescription.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QCoreApplication>
#include <QDBusServiceWatcher>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QMimeDatabase>
#include <QKeyEvent>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickView>
#include <QThreadPool>
#include <QUrl>

#include <memory>
#include <mutex>
#include <vector>

namespace tavrin {

namespace {

const char* const previewerService = "org.gnome.NautilusPreviewer2";
const char* const previewerPath = "/org/gnome/NautilusPreviewer2";
const char* const imageProviderName = "preview";
// How long the controller's end waits for a preview read: far beyond a
// bounded read and one picture's decoding, on a loaded machine.
constexpr int readWaitMilliseconds = 10000;

// The filter is a pointer to the controller's own std::function, not a copy, so a callback
// assigned or replaced after the window was made still takes effect. The controller must outlive
// the view, which holds because it owns it.
class PreviewView : public QQuickView {
public:
    std::function<bool(QKeyEvent*)>* filter = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // The filter sees the key first; only a key it does not consume reaches the QML scene.
        if (filter && *filter && (*filter)(event)) return;
        QQuickView::keyPressEvent(event);
    }
};

}  // namespace

// Hands the decoded image to the view ("image://preview/<n>"); the view
// asks from its loader thread.
class PreviewImageProvider : public QQuickImageProvider {
public:
    PreviewImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    void setImage(QImage image) {
        // The lock is needed because the main thread replaces the picture while the view's loader
        // thread may be fetching it. QImage shares its pixels, so the copies made under the lock
        // are cheap.
        std::lock_guard lock(mutex_);
        image_ = std::move(image);
    }
    // Returns the current picture whatever id or size is asked for. The number in the URL only
    // makes each address different.
    QImage requestImage(const QString&, QSize* size, const QSize&) override {
        std::lock_guard lock(mutex_);
        if (size) *size = image_.size();
        return image_;
    }

private:
    std::mutex mutex_;
    QImage image_;
};

namespace {

QDBusMessage previewerCall(const char* method) {
    return QDBusMessage::createMethodCall(previewerService, previewerPath, previewerService, method);
}

}  // namespace

QuickLookController::QuickLookController(QObject* parent)
    : QObject(parent), readers_(std::make_unique<QThreadPool>()) {}

QuickLookController::~QuickLookController() {
    // A read not started is dropped; the one running (a file's first bytes,
    // a picture decoded, the file's kind) is waited for, bounded: it reads
    // the MIME database, which the program's end destroys.
    readers_->clear();
    if (!readers_->waitForDone(readWaitMilliseconds)) {
        qWarning("lomantis: a preview read did not end within %d ms of the preview's end", readWaitMilliseconds);
        // A read that never returns (a file that never answers): the pool
        // is left to it, as destroying it would wait without end.
        static auto* kept = new std::vector<std::unique_ptr<QThreadPool>>;
        kept->push_back(std::move(readers_));
    }
}

// The path alone is not proof of a preview: if the built-in window was hidden without close(), the
// path stays set but this returns false, so toggling the same file opens it again instead of
// closing it.
bool QuickLookController::isShowing() const {
    return !currentPath_.isEmpty() && (desktopPreviewerShowing_ || (window_ && window_->isVisible()));
}

QWindow* QuickLookController::previewWindow() const { return window_.get(); }

void QuickLookController::togglePreview(const QString& path) {
    if (path.isEmpty()) return;
    if (isShowing() && path == currentPath_) {
        close();
        return;
    }
    currentPath_ = path;
    // The D-Bus attempt decides the route, and its result is kept because isShowing() and close()
    // depend on it.
    desktopPreviewerShowing_ = showWithDesktopPreviewer(path);
    if (!desktopPreviewerShowing_) showBuiltIn(path);
}

void QuickLookController::close() {
    // Sent without waiting for a reply, so a slow previewer cannot hold up closing.
    if (desktopPreviewerShowing_) QDBusConnection::sessionBus().call(previewerCall("Close"), QDBus::NoBlock);
    if (window_) window_->hide();
    // With the flag cleared here, a later "hidden" signal caused by our own Close call finds
    // nothing to do, and onDesktopPreviewerClosed does not run for it.
    desktopPreviewerShowing_ = false;
    currentPath_.clear();
    // Makes the answer of a read still under way stale: one started as generation 5 finds 6 in
    // present() and is dropped.
    ++generation_;
}

bool QuickLookController::showWithDesktopPreviewer(const QString& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Asks only whether the name has an owner now; a previewer that is not running is not started
    // by this check.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(previewerService)) return false;
    // Subscribed before the file is shown, so that a hide following soon after the call is not
    // missed.
    followDesktopPreviewer();
    QDBusMessage call = previewerCall("ShowFile");
    call << QUrl::fromLocalFile(path).toString() << QString() << false;
    // Blocks the caller for at most 2000 ms. An error reply or a timeout is not a ReplyMessage, so
    // either one returns false and the built-in window is used.
    return bus.call(call, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
}

// The previewer says it was hidden through its "Visible" property, and is
// gone when its name leaves the bus.
void QuickLookController::followDesktopPreviewer() {
    // Subscribes once for the controller's life. If the signal connection fails, the flag stays
    // false and the next preview tries again, replacing the watcher.
    if (followingPreviewer_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    followingPreviewer_ = bus.connect(previewerService, previewerPath, "org.freedesktop.DBus.Properties",
                                      "PropertiesChanged", this,
                                      SLOT(previewerPropertiesChanged(QString,QVariantMap,QStringList)));
    previewerWatcher_ = std::make_unique<QDBusServiceWatcher>(previewerService, bus,
                                                              QDBusServiceWatcher::WatchForUnregistration);
    connect(previewerWatcher_.get(), &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { desktopPreviewerClosed(); });
}

void QuickLookController::previewerPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                     const QStringList&) {
    // PropertiesChanged carries the name of the interface whose properties changed, and the same
    // object can send it for others; those are ignored.
    if (interface != QLatin1String(previewerService)) return;
    const auto visible = changed.find(QStringLiteral("Visible"));
    if (visible != changed.end() && !visible->toBool()) desktopPreviewerClosed();
}

void QuickLookController::desktopPreviewerClosed() {
    // One closing can be reported twice, by the property and by the name leaving the bus. The
    // first report clears the flag, so the callback runs once.
    if (!desktopPreviewerShowing_) return;
    desktopPreviewerShowing_ = false;
    currentPath_.clear();
    // Called last, when the state already says that nothing is showing, so the callback sees
    // isShowing() as false.
    if (onDesktopPreviewerClosed) onDesktopPreviewerClosed();
}

void QuickLookController::showBuiltIn(const QString& path) {
    // The window, its engine and the image provider are made on the first built-in preview and
    // reused for later ones; close() only hides the window.
    if (!window_) {
        auto view = std::make_unique<PreviewView>();
        view->filter = &keyFilter;
        view->setFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(640, 480);
        imageProvider_ = new PreviewImageProvider;
        view->engine()->addImageProvider(imageProviderName, imageProvider_);
        window_ = std::move(view);
    }
    // The previous file's content is cleared first, so the window does not show it under the new
    // title while the read runs.
    shownImage_ = QImage();
    shownText_.clear();
    window_->setTitle(QFileInfo(path).fileName());
    shownKind_.clear();
    shownDetails_.clear();
    QQmlContext* context = window_->rootContext();
    // The context properties are set before setSource so that the QML finds them defined when it
    // loads. The empty kind stands until present() supplies a real one.
    context->setContextProperty("previewKind", QString());
    context->setContextProperty("previewImage", QUrl());
    context->setContextProperty("previewText", QString());
    context->setContextProperty("previewEntries", QStringList());
    context->setContextProperty("previewFacts", QVariantList());
    context->setContextProperty("previewName", window_->title());
    window_->setSource(QUrl(QStringLiteral("qrc:/Lomantis/Palette/PreviewWindow.qml")));
    window_->show();
    window_->requestActivate();

    // Each request takes a new number, so with two quick requests numbered 3 and 4, the answer to
    // 3 is dropped even if it arrives last.
    const std::uint64_t generation = ++generation_;
    QPointer<QuickLookController> self(this);
    // The language callback is run here, on the main thread, and its result is copied into the
    // task along with the path and the describer. The worker therefore reads no members of the
    // controller.
    const std::string tag = language ? language() : std::string("zh-Hans");
    readers_->start([self, path, generation, types = fileTypes, tag] {
        auto content = std::make_shared<PreviewContent>(PreviewContent::read(path));
        // The kind reads the file and the MIME database: here too, and the
        // same way the details card finds it.
        std::string kind;
        // Only a card displays the kind, and a failure is shown as text, so the extra lookup is
        // skipped in the other cases.
        if (content->kind == PreviewContent::Kind::card && !content->failure) {
            kind = fileKindDescription(path.toLocal8Bit().toStdString(), false, types.get(), tag);
        }
        // Posted to the application object rather than to the controller, which may be gone by
        // then. The QPointer is tested only in the posted call, on the main thread where the
        // controller is destroyed, so it cannot become null between the test and the call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, content, kind = std::move(kind)] {
                if (self) self->present(generation, *content, kind);
            },
            Qt::QueuedConnection);
    });
}

// The card's rows: the file's type in the desktop's words, its size and
// dates, all in the interface language (never the process's locale).
QVariantList QuickLookController::cardFacts(const PreviewContent& content, const std::string& kind) const {
    // The Chinese label doubles as the lookup key; without a localize callback it is shown as it
    // stands.
    const auto text = [this](const char* chinese) {
        return localize ? localize(chinese) : QString::fromUtf8(chinese);
    };
    const std::string tag = language ? language() : std::string("zh-Hans");
    QVariantList facts;
    const auto add = [&](const char* label, const QString& value) {
        facts.append(QVariantMap{{"label", text(label)}, {"value", value}});
    };
    add("类型", localizeKind ? localizeKind(kind) : QString::fromStdString(kind));
    // A size or date that is not known gives no row at all, rather than an empty one.
    if (content.byteSize) add("大小", fileSizeText(*content.byteSize, tag));
    if (content.creationDate) add("创建时间", fileDateText(*content.creationDate, tag));
    if (content.modificationDate) add("修改时间", fileDateText(*content.modificationDate, tag));
    return facts;
}

void QuickLookController::present(std::uint64_t generation, const PreviewContent& content, const std::string& kind) {
    // Compares the number the read started with to the current one, before any shown state is
    // touched.
    if (generation != generation_ || !window_) return;
    shownImage_ = content.image;
    shownText_ = content.text;
    shownDetails_.clear();
    QVariantList facts;
    QStringList entries = content.entries;
    // A failure takes precedence over the kind and uses the text layout, with the localised reason
    // in place of the file's text.
    if (content.failure) {
        const std::string text = platform::describe(*content.failure);
        shownText_ = localize ? localize(text) : QString::fromStdString(text);
        shownKind_ = QStringLiteral("text");
    } else {
        switch (content.kind) {
        case PreviewContent::Kind::text: shownKind_ = QStringLiteral("text"); break;
        case PreviewContent::Kind::image: shownKind_ = QStringLiteral("image"); break;
        case PreviewContent::Kind::folder:
            shownKind_ = QStringLiteral("folder");
            // The count can exceed the names kept: a folder of 120 entries supplies 40 names, and
            // the added line makes 41. Only the local list gets the mark.
            if (content.entryCount > entries.size()) entries.append(QStringLiteral("…"));
            shownDetails_ = entries.join(u'\n');
            break;
        case PreviewContent::Kind::card: {
            shownKind_ = QStringLiteral("card");
            facts = cardFacts(content, kind);
            QStringList lines;
            // Rebuilds the same rows as plain "label: value" lines for shownDetails(); the QML
            // receives the structured facts.
            for (const QVariant& fact : facts) {
                lines.append(fact.toMap()["label"].toString() + ": " + fact.toMap()["value"].toString());
            }
            shownDetails_ = lines.join(u'\n');
            // The type's icon from the desktop's theme, else the generic one.
            const QMimeType type = QMimeDatabase().mimeTypeForName(content.mimeType);
            // The fallbacks nest from the inside out: the exact type's icon, then its generic
            // icon, then the plain text icon.
            const QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(),
                                                                                  QIcon::fromTheme("text-x-generic")));
            shownImage_ = icon.pixmap(96, 96).toImage();
            break;
        }
        }
    }
    // Must come before the URL is published below, since the view may request the picture as soon
    // as the URL changes.
    imageProvider_->setImage(shownImage_);
    const QUrl image = shownImage_.isNull() ? QUrl()
                                            : QUrl(QStringLiteral("image://%1/%2").arg(imageProviderName).arg(generation));
    QQmlContext* context = window_->rootContext();
    context->setContextProperty("previewKind", shownKind_);
    context->setContextProperty("previewImage", image);
    context->setContextProperty("previewText", shownText_);
    context->setContextProperty("previewEntries", entries);
    context->setContextProperty("previewFacts", facts);
    context->setContextProperty("previewName", window_->title());
    // Emitted after both the stored content and the QML properties are set, so a listener reads
    // the finished state.
    Q_EMIT builtInContentShown();
}

}  // namespace tavrin
