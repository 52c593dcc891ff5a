// The PDF page module: the preview's first page of a PDF, drawn by poppler,
// loaded with poppler's libraries when the preview first shows a PDF.

#include "panel/PdfPageModule.h"

#include <poppler-qt6.h>

#include <algorithm>
#include <memory>

namespace tavrin {
namespace {

QImage firstPage(const QByteArray& bytes) {
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    if (!document || document->isLocked() || document->numPages() < 1) return {};
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    std::unique_ptr<Poppler::Page> page = document->page(0);
    if (!page) return {};
    const QSizeF points = page->pageSizeF();
    if (points.width() <= 0 || points.height() <= 0) return {};
    // 72 points an inch; the longer side at most 1,600 pixels.
    const double dpi = std::clamp(72.0 * 1200.0 / points.width(), 18.0,
                                  72.0 * 1600.0 / std::max(points.width(), points.height()));
    return page->renderToImage(dpi, dpi);
}

}  // namespace
}  // namespace tavrin

extern "C" __attribute__((visibility("default"))) void lomantis_pdf_first_page(const QByteArray& bytes, QImage& page) {
    page = tavrin::firstPage(bytes);
}
