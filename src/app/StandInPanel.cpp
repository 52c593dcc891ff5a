/*
 * Stands as a frameless, always-on-top widget that passes typed text to onQueryChange and a
 * dismissal to onDismiss. Both callbacks are optional and are tested before each call.
 */
#include "app/StandInPanel.h"

#include "core/i18n/AppLocalization.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

namespace tavrin {

StandInPanel::StandInPanel(AppLocalization& localization)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      localization_(localization),
      query_(new QLineEdit(this)),
      notice_(new QLabel(this)) {
    setObjectName("palette");
    resize(680, 96);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(query_);
    layout->addWidget(notice_);
    notice_->setTextFormat(Qt::PlainText);
    notice_->setWordWrap(true);
    connect(query_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (onQueryChange) onQueryChange(text.toStdString());
    });
}

void StandInPanel::show(SearchMode mode) {
    setWindowTitle(QString::fromStdString(localization_.localized("岚衡")));
    query_->setPlaceholderText(QString::fromStdString(std::string(toString(mode))));
    // Uses the screen under the pointer, or else the primary one. On an area of 1920 × 1040 at the
    // origin, the 680 wide panel lands at x = 959 - 340 = 619 and y = 1040 / 4 = 260.
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()) ?: QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center().x() - width() / 2, area.top() + area.height() / 4);
    }
    QWidget::show();
    bringToFront();
}

void StandInPanel::hide() {
    // Keeps onDismiss from firing for a panel already hidden. orderOutForCapture calls
    // QWidget::hide directly, so hiding for a capture does not count as a dismissal.
    if (!isVisible()) return;
    QWidget::hide();
    if (onDismiss) onDismiss();
}

void StandInPanel::bringToFront() {
    raise();
    activateWindow();
    query_->setFocus();
}

void StandInPanel::showNotice(const std::string& text) {
    notice_->setText(QString::fromStdString(localization_.localizedComposite(text)));
}

void StandInPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace tavrin
