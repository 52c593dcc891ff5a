#pragma once
// The text of the documents the content search reads besides plain text:
// PDF (poppler's C++ library) and the zipped XML of Word (DOCX) and
// OpenDocument (ODT) files (libzip, libxml2).
//
// Everything is bounded, so a hostile file costs at most its caps and is
// skipped with the reason, never a crash or a hang:
//   - a file larger than `DocumentLimits::fileBytes` is not opened;
//   - a zip entry is read through the decompressor only up to
//     `entryBytes` (a zip bomb stops there, whatever its header claims);
//   - the XML is parsed without network access, DTD loading or entity
//     substitution, so entity expansion cannot grow it;
//   - the text stops at `textBytes` (the plain-text read cap): a PDF's
//     pages are read until then.
// Encrypted PDFs and files that are not what their extension says are
// skipped. Blocks while it reads: call it on a worker, never the main
// thread. Any thread; no shared state.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

enum class DocumentKind { pdf, docx, odt };

// The kind a file name's extension says (any case); none for other files.
std::optional<DocumentKind> documentKind(std::string_view name);

struct DocumentLimits {
    std::size_t fileBytes = std::size_t{64} << 20;
    std::size_t entryBytes = std::size_t{32} << 20;
    std::size_t textBytes = std::size_t{8} << 20;
};

struct DocumentTextError {
    std::string message;  // why the document was skipped
};

// The document's text, UTF-8: paragraphs end with a line break.
std::expected<std::string, DocumentTextError> readDocumentText(const std::string& path, DocumentKind kind,
                                                               const DocumentLimits& limits = {});

}  // namespace tavrin
