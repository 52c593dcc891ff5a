#pragma once
// The document readers live in a module of their own, loaded when the
// content search first reads a PDF, DOCX or ODT file: poppler alone maps
// some sixteen libraries (NSS, TIFF, JPEG 2000, colour management...) that
// every start would otherwise load before its first frame.

#include "sources/files/DocumentText.h"

namespace tavrin {

inline constexpr const char* kDocumentReaderModule = "lomantis-documents.so";
inline constexpr const char* kDocumentReaderEntry = "lomantis_read_document_text";

// The module's one function: `readDocumentText` for an already known kind.
using DocumentReaderEntry = void(const std::string& path, DocumentKind kind, const DocumentLimits& limits,
                                 std::expected<std::string, DocumentTextError>& result);

}  // namespace tavrin
