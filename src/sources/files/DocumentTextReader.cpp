// The document reader module: the PDF, DOCX and ODT readers, loaded with
// the libraries they need (poppler, libzip, libxml2) when the content
// search first reads a document, never at the program's start.

#include "sources/files/DocumentTextModule.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

namespace {

using DocumentFailure = std::unexpected<DocumentTextError>;

DocumentFailure documentSkipped(std::string message) { return DocumentFailure(DocumentTextError{std::move(message)}); }

// Both libraries keep process-wide state that is set up once, before any
// worker parses: libxml2's parser tables, and poppler's error printer,
// which would otherwise write every complaint about a damaged PDF to the
// terminal.
void prepareLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
    });
}

// A descriptor closed when it goes.
class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenFile(OpenFile&& other) noexcept : fd_(other.release()) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    OpenFile& operator=(OpenFile&&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The regular file at `path` (never a link, FIFO or device), opened for
// reading when it is within the size cap.
std::expected<OpenFile, DocumentTextError> openDocument(const std::string& path, const DocumentLimits& limits,
                                                        std::size_t& size) {
    OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) return documentSkipped("cannot be opened");
    struct stat info{};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return documentSkipped("not a regular file");
    size = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0));
    if (size > limits.fileBytes) return documentSkipped("larger than the document size limit");
    return file;
}

std::expected<std::string, DocumentTextError> readDocumentBytes(int fd, std::size_t size) {
    std::string bytes(size, '\0');
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::read(fd, bytes.data() + filled, size - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return documentSkipped("cannot be read");
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

// ---- PDF ----

std::expected<std::string, DocumentTextError> pdfText(const std::string& path, const DocumentLimits& limits) {
    std::size_t size = 0;
    auto file = openDocument(path, limits, size);
    if (!file) return DocumentFailure(file.error());
    auto bytes = readDocumentBytes(file->get(), size);
    if (!bytes) return DocumentFailure(bytes.error());
    if (bytes->size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return documentSkipped("too large");
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(bytes->data(), static_cast<int>(bytes->size())));
    if (!document) return documentSkipped("not a readable PDF");
    if (document->is_locked()) return documentSkipped("the PDF is encrypted");
    std::string text;
    const int pages = document->pages();
    for (int index = 0; index < pages && text.size() < limits.textBytes; ++index) {
        std::unique_ptr<poppler::page> page(document->create_page(index));
        if (!page) continue;
        const poppler::byte_array utf8 = page->text().to_utf8();
        text.append(utf8.begin(), utf8.end());
        text += '\n';
    }
    return text;
}

// ---- Zipped XML (DOCX, ODT) ----

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// One entry of the archive, decompressed up to the entry cap.
std::expected<std::string, DocumentTextError> zipEntry(const std::string& path, const char* entry,
                                                       const DocumentLimits& limits) {
    std::size_t size = 0;
    auto file = openDocument(path, limits, size);
    if (!file) return DocumentFailure(file.error());
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_fdopen(file->get(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) return documentSkipped("not a readable zip archive");
    file->release();  // the archive owns the descriptor now
    const zip_int64_t index = zip_name_locate(archive.get(), entry, 0);
    if (index < 0) return documentSkipped(std::string("the archive holds no ") + entry);
    std::unique_ptr<zip_file_t, ZipFileCloser> member(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
    if (!member) return documentSkipped(std::string(entry) + " cannot be unpacked (encrypted or damaged)");
    std::string bytes;
    char buffer[64 * 1024];
    while (true) {
        const zip_int64_t got = zip_fread(member.get(), buffer, sizeof buffer);
        if (got < 0) return documentSkipped(std::string(entry) + " is damaged");
        if (got == 0) break;
        if (bytes.size() + static_cast<std::size_t>(got) > limits.entryBytes) {
            return documentSkipped(std::string(entry) + " is larger than the unpacking limit");
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

struct XmlDocumentFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

std::string_view xmlLocalName(const xmlNode* node) {
    return node->name ? std::string_view(reinterpret_cast<const char*>(node->name)) : std::string_view();
}

// The text of the XML tree below `node`: with `textElement` set, only the
// text inside elements of that local name (Word's w:t; its other text is
// field codes); paragraphs and headings end a line, tabs, line breaks and
// ODT's space runs are written as such. Entity references are not entered
// (they are never substituted). The parser caps the depth, so the
// recursion is bounded.
void collectText(const xmlNode* node, std::string_view textElement, bool inText, std::string& out,
                 std::size_t limit) {
    for (const xmlNode* child = node; child && out.size() < limit; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            if ((inText || textElement.empty()) && child->content) out += reinterpret_cast<const char*>(child->content);
            continue;
        }
        if (child->type != XML_ELEMENT_NODE) continue;
        const std::string_view name = xmlLocalName(child);
        if (name == "tab") out += '\t';
        else if (name == "br" || name == "line-break" || name == "cr") out += '\n';
        else if (name == "s") out += ' ';
        collectText(child->children, textElement, inText || name == textElement, out, limit);
        if (name == "p" || name == "h") out += '\n';
    }
}

std::expected<std::string, DocumentTextError> zippedXmlText(const std::string& path, const char* entry,
                                                            std::string_view textElement,
                                                            const DocumentLimits& limits) {
    auto xml = zipEntry(path, entry, limits);
    if (!xml) return DocumentFailure(xml.error());
    // No network, no DTD, no entity substitution; errors are not printed.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    std::unique_ptr<xmlDoc, XmlDocumentFree> document(
        xmlReadMemory(xml->data(), static_cast<int>(xml->size()), entry, nullptr, options));
    if (!document) return documentSkipped(std::string(entry) + " is not well-formed XML");
    std::string text;
    collectText(xmlDocGetRootElement(document.get()), textElement, false, text, limits.textBytes);
    if (text.size() > limits.textBytes) {
        std::size_t cut = limits.textBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // a whole character
        text.resize(cut);
    }
    return text;
}

}  // namespace

namespace {

std::expected<std::string, DocumentTextError> readDocument(const std::string& path, DocumentKind kind,
                                                           const DocumentLimits& limits) {
    prepareLibraries();
    switch (kind) {
    case DocumentKind::pdf: return pdfText(path, limits);
    case DocumentKind::docx: return zippedXmlText(path, "word/document.xml", "t", limits);
    case DocumentKind::odt: return zippedXmlText(path, "content.xml", {}, limits);
    }
    return documentSkipped("unknown document kind");
}

}  // namespace

}  // namespace tavrin

extern "C" __attribute__((visibility("default"))) void lomantis_read_document_text(
    const std::string& path, tavrin::DocumentKind kind, const tavrin::DocumentLimits& limits,
    std::expected<std::string, tavrin::DocumentTextError>& result) {
    result = tavrin::readDocument(path, kind, limits);
}
