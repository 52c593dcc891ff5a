#include "panel/SearchPanel.h"

#include "core/base/StepTrace.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QRegion>
#include <QSurfaceFormat>

#include <algorithm>

namespace tavrin {

SearchPanel::SearchPanel() {
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QSurfaceFormat surface = format();
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    setColor(Qt::transparent);
    setResizeMode(QQuickView::SizeRootObjectToView);
}

void SearchPanel::keyPressEvent(QKeyEvent* event) {
    if (keyFilter_ && keyFilter_(event)) {
        event->accept();
        return;
    }
    QQuickView::keyPressEvent(event);
}

void SearchPanel::setPanelHeight(double height) {
    panelHeight_ = height;
    applyPanelHeight();
}

void SearchPanel::setShownHeight(int height) {
    if (height == shownHeight_) return;
    shownHeight_ = height;
    applyShape();
}

void SearchPanel::resizeEvent(QResizeEvent* event) {
    // The view sizes its root item to the window; the panel keeps its own height.
    QQuickView::resizeEvent(event);
    applyPanelHeight();
    applyShape();
}

void SearchPanel::exposeEvent(QExposeEvent* event) {
    // The display shows (or hides) the window: on X11 only once it is mapped.
    traceStep(isExposed() ? "exposed" : "unexposed");
    QQuickView::exposeEvent(event);
}

void SearchPanel::applyPanelHeight() {
    if (QQuickItem* root = rootObject(); root && panelHeight_ > 0) root->setHeight(std::min(panelHeight_, double(height())));
}

void SearchPanel::applyShape() {
    if (shownHeight_ <= 0 || shownHeight_ >= height()) {
        setMask(QRegion());
        return;
    }
    setMask(QRegion(0, 0, width(), shownHeight_));
}

}  // namespace tavrin
