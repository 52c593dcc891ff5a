#include "panel/QuickLookController.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QQmlContext>
#include <QQuickView>
#include <QUrl>

namespace tavrin {

namespace {

constexpr qint64 textPreviewBytes = 64 * 1024;
const char* const previewerService = "org.gnome.NautilusPreviewer2";
const char* const previewerPath = "/org/gnome/NautilusPreviewer2";

class PreviewView : public QQuickView {
public:
    std::function<bool(QKeyEvent*)>* filter = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (filter && *filter && (*filter)(event)) return;
        QQuickView::keyPressEvent(event);
    }
};

QDBusMessage previewerCall(const char* method) {
    return QDBusMessage::createMethodCall(previewerService, previewerPath, previewerService, method);
}

}  // namespace

QuickLookController::QuickLookController(QObject* parent) : QObject(parent) {}
QuickLookController::~QuickLookController() = default;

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
    desktopPreviewerShowing_ = showWithDesktopPreviewer(path);
    if (!desktopPreviewerShowing_) showBuiltIn(path);
}

void QuickLookController::close() {
    if (desktopPreviewerShowing_) QDBusConnection::sessionBus().call(previewerCall("Close"), QDBus::NoBlock);
    if (window_) window_->hide();
    desktopPreviewerShowing_ = false;
    currentPath_.clear();
}

bool QuickLookController::showWithDesktopPreviewer(const QString& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(previewerService)) return false;
    QDBusMessage call = previewerCall("ShowFile");
    call << QUrl::fromLocalFile(path).toString() << QString() << false;
    return bus.call(call, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
}

void QuickLookController::showBuiltIn(const QString& path) {
    if (!window_) {
        auto view = std::make_unique<PreviewView>();
        view->filter = &keyFilter;
        view->setFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(640, 480);
        window_ = std::move(view);
    }
    const bool image = !QImageReader::imageFormat(path).isEmpty();
    QString text;
    if (!image) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) text = QString::fromUtf8(file.read(textPreviewBytes));
    }
    window_->setTitle(QFileInfo(path).fileName());
    window_->rootContext()->setContextProperty("previewImage", image ? QUrl::fromLocalFile(path) : QUrl());
    window_->rootContext()->setContextProperty("previewText", text);
    window_->setSource(QUrl(QStringLiteral("qrc:/panel/qml/PreviewWindow.qml")));
    window_->show();
    window_->requestActivate();
}

}  // namespace tavrin
