#pragma once
// The preview draws a PDF's first page in a module of its own, loaded when
// a PDF is first previewed: poppler maps some sixteen libraries (NSS, TIFF,
// JPEG 2000, colour management...) that every start would otherwise load
// before its first frame.

#include <QByteArray>
#include <QImage>

namespace tavrin {

inline constexpr const char* kPdfPageModule = "lomantis-pdf-pages.so";
inline constexpr const char* kPdfPageEntry = "lomantis_pdf_first_page";

// The module's one function: the document's first page at about 1,200
// pixels across, or a null image when it cannot be drawn (locked, damaged).
using PdfFirstPageEntry = void(const QByteArray& bytes, QImage& page);

}  // namespace tavrin
