/*
 * Maps a file name to a document kind and passes reads on to a separately loaded reader module.
 * The module's entry is resolved once per process into a static record, so a failed load is
 * remembered as well and later reads report the same reason. A read needs no kind check here: the
 * caller gets the kind from the name first and hands it in.
 */
#include "sources/files/DocumentText.h"

#include "sources/files/DocumentTextModule.h"

#include "platform/linux/dl/LoadedLibrary.h"

#include <mutex>
#include <utility>

namespace tavrin {

namespace {

char documentLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The reader module, loaded once by the first document read; why it could
// not be loaded otherwise.
struct LoadedDocumentReader {
    DocumentReaderEntry* read = nullptr;
    std::string failure;
};

const LoadedDocumentReader& documentReader() {
    static const LoadedDocumentReader reader = [] {
        LoadedDocumentReader loaded;
        auto module = platform::LoadedLibrary::openModule(kDocumentReaderModule);
        if (!module) {
            loaded.failure = module.error();
        } else if (!module->bind(loaded.read, kDocumentReaderEntry, loaded.failure)) {
            // The pointer doubles as the success flag that readDocumentText tests.
            loaded.read = nullptr;
        }
        return loaded;
    }();
    return reader;
}

}  // namespace

std::optional<DocumentKind> documentKind(std::string_view name) {
    const auto dot = name.rfind('.');
    // The length includes the dot, so ".docx" (5) passes and ".xhtml" (6) does not.
    if (dot == std::string_view::npos || name.size() - dot > 5) return std::nullopt;
    std::string extension(name.substr(dot + 1));
    for (char& c : extension) c = documentLowerAscii(c);
    if (extension == "pdf") return DocumentKind::pdf;
    if (extension == "docx") return DocumentKind::docx;
    if (extension == "odt") return DocumentKind::odt;
    return std::nullopt;
}

std::expected<std::string, DocumentTextError> readDocumentText(const std::string& path, DocumentKind kind,
                                                               const DocumentLimits& limits) {
    const LoadedDocumentReader& reader = documentReader();
    if (!reader.read) return std::unexpected(DocumentTextError{"the document readers are unavailable: " + reader.failure});
    // Starts as an error, so an entry that never assigned it would not pass for an empty document.
    std::expected<std::string, DocumentTextError> result = std::unexpected(DocumentTextError{});
    reader.read(path, kind, limits, result);
    return result;
}

}  // namespace tavrin
