#pragma once
// The layout check of a Qt Quick window's texts: every shown text that is
// elided, drawn past the edges of a box that holds it (across, or up and
// down: cut off by the bottom of a sheet, say), or drawn over another
// text, named by its text. Items named in `skipped` (by objectName) are not
// looked into: a list of untrusted names, say, whose rows elide by design.
// The content of a scrolling view may run past the view up and down; it
// must stay inside the content itself.
//
// Measure only once the window has laid itself out (layouts arrange their
// items when the window next polishes).

#include <QQuickItem>
#include <QRectF>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace tavrin::testing {

// The checks beyond elided and too-wide texts.
struct LayoutChecks {
    bool cutOff = false;   // up and down
    bool overlaps = false; // texts drawn over each other
};

namespace layout_faults {

struct DrawnText {
    QRectF glyphs;  // in the scene
    std::string text;
};

// Where a text's glyphs are drawn, from its alignment, padding and content size.
inline QRectF drawnGlyphs(QQuickItem* item) {
    const double width = item->width(), height = item->height();
    const double contentWidth = item->property("contentWidth").toDouble();
    const double contentHeight = item->property("contentHeight").toDouble();
    const double left = item->property("leftPadding").toDouble(), right = item->property("rightPadding").toDouble();
    const double top = item->property("topPadding").toDouble(), bottom = item->property("bottomPadding").toDouble();
    const QVariant effective = item->property("effectiveHorizontalAlignment");
    const int across = (effective.isValid() ? effective : item->property("horizontalAlignment")).toInt();
    const int down = item->property("verticalAlignment").toInt();
    const double x = across == Qt::AlignRight     ? width - right - contentWidth
                     : across == Qt::AlignHCenter ? left + (width - left - right - contentWidth) / 2
                                                  : left;
    const double y = down == Qt::AlignBottom    ? height - bottom - contentHeight
                     : down == Qt::AlignVCenter ? top + (height - top - bottom - contentHeight) / 2
                                                : top;
    return item->mapRectToScene(QRectF(x, y, contentWidth, contentHeight));
}

inline void collect(QQuickItem* item, std::vector<std::string>& faults, const std::set<QString>& skipped,
                    LayoutChecks checks, std::vector<DrawnText>& drawn) {
    if (!item->isVisible() || item->opacity() == 0 || skipped.contains(item->objectName())) return;
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty() && item->width() > 0) {
        const QString text = item->property("text").toString();
        if (item->property("truncated").toBool()) faults.push_back("elided: " + text.toStdString());
        // Where the glyphs are drawn: the box, or wider where they run over.
        const double wide = std::max<double>(item->width(), item->property("contentWidth").toDouble());
        const int alignment = item->property("horizontalAlignment").toInt();
        const double shift = alignment == Qt::AlignHCenter ? (wide - item->width()) / 2
                             : alignment == Qt::AlignRight ? wide - item->width()
                                                           : 0;
        const double left = item->mapToScene(QPointF(-shift, 0)).x();
        const double right = left + wide;
        for (QQuickItem* box = item->parentItem(); box && box->parentItem(); box = box->parentItem()) {
            if (box->width() <= 0) continue;
            const double boxLeft = box->mapToScene(QPointF(0, 0)).x();
            if (left < boxLeft - 1 || right > boxLeft + box->width() + 1) {
                faults.push_back("past its box (" + std::string(box->metaObject()->className()) + "): " +
                                 text.toStdString());
                break;
            }
        }
        const QRectF glyphs = drawnGlyphs(item);
        for (QQuickItem* box = item->parentItem(); checks.cutOff && box && box->parentItem();
             box = box->parentItem()) {
            if (box->height() > 0) {
                const double boxTop = box->mapToScene(QPointF(0, 0)).y();
                if (glyphs.top() < boxTop - 1 || glyphs.bottom() > boxTop + box->height() + 1) {
                    faults.push_back("cut off (" + std::string(box->metaObject()->className()) + "): " +
                                     text.toStdString());
                    break;
                }
            }
            // A scrolling view's content runs past the view by design.
            if (box->parentItem()->inherits("QQuickFlickable")) break;
        }
        if (checks.overlaps) drawn.push_back({glyphs, text.toStdString()});
    }
    for (QQuickItem* child : item->childItems()) collect(child, faults, skipped, checks, drawn);
}

}  // namespace layout_faults

inline void collectLayoutFaults(QQuickItem* item, std::vector<std::string>& faults,
                                const std::set<QString>& skipped = {}, LayoutChecks checks = {}) {
    std::vector<layout_faults::DrawnText> drawn;
    layout_faults::collect(item, faults, skipped, checks, drawn);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        for (std::size_t j = i + 1; j < drawn.size(); ++j) {
            const QRectF common = drawn[i].glyphs.intersected(drawn[j].glyphs);
            if (common.width() > 1 && common.height() > 1) {
                faults.push_back("drawn over each other: " + drawn[i].text + " | " + drawn[j].text);
            }
        }
    }
}

}  // namespace tavrin::testing
