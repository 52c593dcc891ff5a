#include "ai/chat/AIContextExtraction.h"

#include "ai/chat/AIContextAction.h"
#include "core/text/Graphemes.h"
#include "core/text/Utf8.h"
#include "core/text/WhitespaceTrimming.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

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

std::string lowerASCII(std::string text) {
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

std::string extensionOf(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    return extension.empty() ? std::string() : lowerASCII(extension.substr(1));
}

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);  // a failure to close changes nothing read
    }
};

// Text fit to send: no NUL and no control character but tab, line breaks
// and form feed.
bool isPlainText(std::string_view text) {
    return std::ranges::none_of(text, [](unsigned char c) {
        return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7f;
    });
}

std::optional<std::string> convert(std::string_view bytes, const char* encoding) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(encoding, &status), &ucnv_close);
    if (U_FAILURE(status)) return std::nullopt;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), converter.get(), status);
    if (U_FAILURE(status) || text.isBogus()) return std::nullopt;
    std::string utf8;
    text.toUTF8String(utf8);
    if (!isValidUtf8(utf8)) return std::nullopt;  // an unpaired surrogate
    return utf8;
}

// BOM-less UTF-16 shows itself by its NUL bytes: text with Latin letters,
// digits or punctuation has a NUL in the high byte of most units.
std::optional<const char*> utf16WithoutMark(std::string_view bytes) {
    if (bytes.size() < 2 || bytes.size() % 2 != 0) return std::nullopt;
    std::size_t evenNul = 0;
    std::size_t oddNul = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        evenNul += bytes[i] == '\0';
        oddNul += bytes[i + 1] == '\0';
    }
    const std::size_t units = bytes.size() / 2;
    auto most = [&](std::size_t count) { return count * 10 >= units * 3; };   // 30 % or more
    auto few = [&](std::size_t count) { return count * 100 <= units * 2; };   // 2 % or less
    if (most(oddNul) && few(evenNul)) return "UTF-16LE";
    if (most(evenNul) && few(oddNul)) return "UTF-16BE";
    return std::nullopt;
}

// GB18030 decodes most byte strings, Latin-1 text among them (an accented
// letter and the ASCII letter after it form a valid pair), so it is taken
// only when its double-byte characters are overwhelmingly those of common
// simplified Chinese text (the GB 2312 area).
bool looksLikeChineseGB(std::string_view bytes) {
    std::size_t pairs = 0;
    std::size_t common = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (i + 1 >= bytes.size()) return false;
        const auto trail = static_cast<unsigned char>(bytes[i + 1]);
        if (trail >= 0x30 && trail <= 0x39) {  // a four-byte sequence
            i += 4;
            continue;
        }
        ++pairs;
        common += lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE;
        i += 2;
    }
    return pairs > 0 && common * 100 >= pairs * 95;
}

}  // namespace

bool AIContextExtraction::isSupportedExtension(std::string_view extension) {
    const std::string lowered = lowerASCII(std::string(extension));
    return std::ranges::find(supportedExtensions, lowered) != supportedExtensions.end();
}

AIContextExtraction AIContextExtraction::fromText(AIContextSource source, std::string_view text) {
    const auto clusters = graphemeClusters(text);
    const std::size_t budget = maximumContentCharacters(source);
    AIContextExtraction extraction;
    extraction.source = std::move(source);
    extraction.originalCharacterCount = clusters.size();
    extraction.isTruncated = clusters.size() > budget;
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
    std::optional<std::string> text;
    if (isValidUtf8(bytes) && bytes.find('\0') == std::string_view::npos) {
        text = std::string(bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes);
    } else if (bytes.size() % 2 == 0 && (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))) {
        text = convert(bytes.substr(2), bytes.starts_with("\xFF\xFE") ? "UTF-16LE" : "UTF-16BE");
    } else if (auto encoding = utf16WithoutMark(bytes)) {
        text = convert(bytes, *encoding);
    } else if (looksLikeChineseGB(bytes)) {
        text = convert(bytes, "GB18030");
    }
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
    if (static_cast<std::uint64_t>(first.st_size) > maximumFileSize) {
        return std::unexpected(Error{Error::FileTooLarge{maximumFileSize}});
    }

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
    while (filled < bytes.size()) {
        const ssize_t got = ::read(file.fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(Error{Error::UnreadableText{}});
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    if (bytes.size() > maximumFileSize) return std::unexpected(Error{Error::FileTooLarge{maximumFileSize}});
    auto text = decodeText(bytes);
    if (!text) return std::unexpected(Error{Error::UnreadableText{}});
    const std::string name = std::filesystem::path(path).filename().string();
    return fromText(AIContextSource::file(lossyUtf8(name)), *text);
}

std::string AIContextExtraction::sendScopeText() const {
    const std::string sent = std::to_string(graphemeCount(content));
    if (!isTruncated) return "将发送全部 " + sent + " 个字符";
    return "将发送前 " + sent + " 个字符；原内容共 " + std::to_string(originalCharacterCount) + " 个字符";
}

}  // namespace tavrin
