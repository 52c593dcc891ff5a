#include "panel/SearchPanel.h"

#include <QKeyEvent>
#include <QSurfaceFormat>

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

}  // namespace tavrin
