#pragma once
// The layout check of a Qt Quick window's texts: every shown text that is
// elided, or drawn past the edges of a box that holds it, named by its
// text. Items named in `skipped` (by objectName) are not looked into: a
// list of untrusted names, say, whose rows elide by design.

#include <QQuickItem>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace tavrin::testing {

inline void collectLayoutFaults(QQuickItem* item, std::vector<std::string>& faults,
                                const std::set<QString>& skipped = {}) {
    if (!item->isVisible() || item->opacity() == 0 || skipped.contains(item->objectName())) return;
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty() && item->width() > 0) {
        const QString text = item->property("text").toString();
        if (item->property("truncated").toBool()) faults.push_back("elided: " + text.toStdString());
        // Where the glyphs are drawn: the box, or wider where they run over.
        const double drawn = std::max<double>(item->width(), item->property("contentWidth").toDouble());
        const int alignment = item->property("horizontalAlignment").toInt();
        const double shift = alignment == Qt::AlignHCenter ? (drawn - item->width()) / 2
                             : alignment == Qt::AlignRight ? drawn - item->width()
                                                           : 0;
        const double left = item->mapToScene(QPointF(-shift, 0)).x();
        const double right = left + drawn;
        for (QQuickItem* box = item->parentItem(); box && box->parentItem(); box = box->parentItem()) {
            if (box->width() <= 0) continue;
            const double boxLeft = box->mapToScene(QPointF(0, 0)).x();
            if (left < boxLeft - 1 || right > boxLeft + box->width() + 1) {
                faults.push_back("past its box (" + std::string(box->metaObject()->className()) + "): " +
                                 text.toStdString());
                break;
            }
        }
    }
    for (QQuickItem* child : item->childItems()) collectLayoutFaults(child, faults, skipped);
}

}  // namespace tavrin::testing
