/*
 * Turns selected text or a file into a bounded extraction. Both ways end in fromText, which
 * measures the text against the budget of its source and records whether it was cut. A file first
 * passes checks on its name, type and size, is read through a descriptor compared with those
 * checks, and is then decoded. Each refusal comes back as an error value.
 */
#include "ai/chat/AIContextExtraction.h"

#include "ai/chat/AIContextAction.h"
#include "core/text/Graphemes.h"
#include "core/text/TextEncoding.h"
#include "core/text/Utf8.h"
#include "core/text/WhitespaceTrimming.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <filesystem>
#include <memory>

namespace tavrin {

namespace {

using Error = AIContextTransferError;

// Changes only A to Z, so the result does not depend on the locale and bytes of multi-byte
// characters stay intact.
std::string lowerASCII(std::string text) {
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// The library's extension includes its dot, which is dropped here: "Notes.MD" gives "md" and
// "a.tar.gz" gives "gz". A name such as ".txt" counts as having no extension.
std::string extensionOf(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    return extension.empty() ? std::string() : lowerASCII(extension.substr(1));
}

// Owns the descriptor for one scope, so the early returns of fromFile close it too. It must not be
// copied, as both copies would close the same number.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);  // a failure to close changes nothing read
    }
};

// Text fit to send: no NUL and no control character but tab, line breaks
// and form feed.
bool isPlainText(std::string_view text) {
    // Looks at single bytes. Multi-byte UTF-8 characters consist of bytes from 0x80 up and pass;
    // DEL (0x7f) is refused with the low controls.
    return std::ranges::none_of(text, [](unsigned char c) {
        return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7f;
    });
}

}  // namespace

bool AIContextExtraction::isSupportedExtension(std::string_view extension) {
    const std::string lowered = lowerASCII(std::string(extension));
    return std::ranges::find(supportedExtensions, lowered) != supportedExtensions.end();
}

AIContextExtraction AIContextExtraction::fromText(AIContextSource source, std::string_view text) {
    const auto clusters = graphemeClusters(text);
    // Has to be worked out before source is moved from below, because the label is part of the
    // frame.
    const std::size_t budget = maximumContentCharacters(source);
    AIContextExtraction extraction;
    extraction.source = std::move(source);
    extraction.originalCharacterCount = clusters.size();
    extraction.isTruncated = clusters.size() > budget;
    // When the frame leaves no room, content stays empty and isTruncated is true. Otherwise
    // selected text of 20000 characters keeps its first 19950, and originalCharacterCount still
    // says 20000.
    if (extraction.isTruncated && budget > 0) {
        const auto& last = clusters[budget - 1];
        extraction.content.assign(text.data(), static_cast<std::size_t>(last.data() + last.size() - text.data()));
    } else if (!extraction.isTruncated) {
        extraction.content.assign(text);
    }
    return extraction;
}

std::expected<AIContextExtraction, AIContextTransferError> AIContextExtraction::fromSelectedText(
    std::string_view text) {
    const std::string_view trimmed = trimmingWhitespaceAndNewlines(text);
    if (trimmed.empty()) return std::unexpected(Error{Error::EmptyText{}});
    return fromText(AIContextSource::selectedText(), trimmed);
}

std::optional<std::string> AIContextExtraction::decodeText(std::string_view bytes) {
    // The file is read whole (one byte past the limit), so nothing is cut.
    auto text = tavrin::decodeText(bytes, false, UnknownEncoding::refuse);
    // An empty file is stopped here, since the size check in fromFile has only an upper bound.
    if (!text || text->empty() || !isPlainText(*text)) return std::nullopt;
    return text;
}

std::expected<AIContextExtraction, AIContextTransferError> AIContextExtraction::fromFile(const Url& fileURL) {
    if (!fileURL.isFileURL()) return std::unexpected(Error{Error::UnsupportedFileType{}});
    const std::string path = fileURL.path();
    if (!isSupportedExtension(extensionOf(path))) return std::unexpected(Error{Error::UnsupportedFileType{}});
    struct stat first {};
    if (::stat(path.c_str(), &first) != 0) return std::unexpected(Error{Error::UnreadableText{}});
    if (!S_ISREG(first.st_mode)) return std::unexpected(Error{Error::NotARegularFile{}});
    // Exactly 1000000 bytes are accepted. This test saves opening a file that is plainly too
    // large; the one after reading covers growth in between.
    if (static_cast<std::uint64_t>(first.st_size) > maximumFileSize) {
        return std::unexpected(Error{Error::FileTooLarge{maximumFileSize}});
    }

    // O_NONBLOCK keeps the open from hanging if the path has become a FIFO since the check,
    // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the
    // descriptor out of programs started meanwhile.
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    if (file.fd < 0) return std::unexpected(Error{Error::UnreadableText{}});
    struct stat opened {};
    // The file read must be the file checked: same device and inode.
    if (::fstat(file.fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != first.st_dev ||
        opened.st_ino != first.st_ino) {
        return std::unexpected(Error{Error::UnreadableText{}});
    }
    // One byte past the limit, so a file that grew meanwhile is caught.
    std::string bytes(maximumFileSize + 1, '\0');
    std::size_t filled = 0;
    // A read may return less than asked, so it repeats until the end of the file or a full buffer,
    // and starts again when a signal interrupts it.
    while (filled < bytes.size()) {
        const ssize_t got = ::read(file.fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(Error{Error::UnreadableText{}});
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    // Drops the unused zero bytes, which would otherwise count as content and make isPlainText
    // refuse the file.
    bytes.resize(filled);
    if (bytes.size() > maximumFileSize) return std::unexpected(Error{Error::FileTooLarge{maximumFileSize}});
    auto text = decodeText(bytes);
    if (!text) return std::unexpected(Error{Error::UnreadableText{}});
    const std::string name = std::filesystem::path(path).filename().string();
    return fromText(AIContextSource::file(lossyUtf8(name)), *text);
}

// Counts content anew, so the number is what is really sent: a cut text shows 19950 sent out of
// 20000.
std::string AIContextExtraction::sendScopeText() const {
    const std::string sent = std::to_string(graphemeCount(content));
    if (!isTruncated) return "将发送全部 " + sent + " 个字符";
    return "将发送前 " + sent + " 个字符；原内容共 " + std::to_string(originalCharacterCount) + " 个字符";
}

}  // namespace tavrin
