#include "sources/bookmarks/BookmarkFileReading.h"
#include "core/files/FileDescriptor.h"

#include "core/text/WhitespaceTrimming.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

namespace {

constexpr std::size_t readBufferBytes = 65536;

using Descriptor = platform::FileDescriptor;

BrowserBookmarkFileIdentity identityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Step 10: the bytes read are the whole content of the file first seen.
bool unchangedSince(int fd, const std::string& path, const struct stat& first, std::size_t bytesRead) {
    struct stat again {};
    struct stat link {};
    if (::fstat(fd, &again) != 0 || ::lstat(path.c_str(), &link) != 0) return false;
    if (!S_ISREG(link.st_mode)) return false;
    if (link.st_dev != first.st_dev || link.st_ino != first.st_ino) return false;
    if (again.st_dev != first.st_dev || again.st_ino != first.st_ino || again.st_size != first.st_size ||
        !sameTime(again.st_mtim, first.st_mtim) || !sameTime(again.st_ctim, first.st_ctim)) {
        return false;
    }
    if (link.st_size != first.st_size || !sameTime(link.st_mtim, first.st_mtim) ||
        !sameTime(link.st_ctim, first.st_ctim)) {
        return false;
    }
    return static_cast<std::uint64_t>(first.st_size) == bytesRead;
}

bool acceptableFileURL(const Url& url) {
    if (!url.isFileURL()) return false;
    if (url.host() && !url.host()->empty() && *url.host() != "localhost") return false;
    return !url.percentEncodedQuery() && !url.fragment();
}

}  // namespace

std::expected<BookmarkFileContents, BrowserBookmarkFileError> readBookmarkFile(
    const Url& fileURL, std::optional<BrowserBookmarkFileIdentity> expected, const CancellationToken& cancellation) {
    using Error = BrowserBookmarkFileError;
    if (cancellation.isCancelled()) return std::unexpected(Error::cancelled);
    if (!acceptableFileURL(fileURL)) return std::unexpected(Error::unavailable);
    const std::string path = fileURL.path();
    if (path.empty() || path.find('\0') != std::string::npos) return std::unexpected(Error::unavailable);

    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(Error::unavailable);
    struct stat first {};
    if (::fstat(fd.get(), &first) != 0) return std::unexpected(Error::unavailable);
    if (!S_ISREG(first.st_mode)) return std::unexpected(Error::notRegularFile);
    if (expected && identityOf(first) != *expected) return std::unexpected(Error::changed);
    if (first.st_size < 0 || static_cast<std::uint64_t>(first.st_size) > maximumBookmarkFileBytes) {
        return std::unexpected(Error::tooLarge);
    }

    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(first.st_size));
    std::uint8_t buffer[readBufferBytes];
    for (;;) {
        if (cancellation.isCancelled()) return std::unexpected(Error::cancelled);
        const std::size_t wanted = std::min(maximumBookmarkFileBytes + 1 - bytes.size(), readBufferBytes);
        const ssize_t count = ::read(fd.get(), buffer, wanted);
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(Error::unavailable);
        }
        if (count == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + count);
        if (bytes.size() > maximumBookmarkFileBytes) return std::unexpected(Error::tooLarge);
    }
    if (!unchangedSince(fd.get(), path, first, bytes.size())) return std::unexpected(Error::changed);
    if (cancellation.isCancelled()) return std::unexpected(Error::cancelled);
    return BookmarkFileContents{std::move(bytes), identityOf(first)};
}

namespace {

// Printable ASCII other than the backslash: among ASCII characters exactly
// the controls, space and DEL are white space, line breaks or controls.
constexpr auto plainURLBytes = [] {
    std::array<bool, 256> plain{};
    for (int byte = 0x21; byte < 0x7F; ++byte) plain[static_cast<std::size_t>(byte)] = byte != '\\';
    return plain;
}();

// The checks on the trimmed text before it is parsed.
bool acceptableBookmarkURLText(std::string_view text) {
    if (text.empty() || text.size() > maximumBookmarkURLBytes) return false;
    // Addresses are nearly always plain ASCII: one table lookup per byte
    // (the index build checks every stored address).
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t ascii = 0;
    while (ascii < text.size() && plainURLBytes[bytes[ascii]]) ++ascii;
    if (ascii == text.size()) return true;
    if (bytes[ascii] < 0x80) return false;
    if (text.find('\\', ascii) != std::string_view::npos) return false;
    // White space, line breaks and control characters inside. The strict
    // parser refuses every non-ASCII byte anyway; this also covers them
    // for any later relaxation of it.
    for (auto offset = static_cast<std::int32_t>(ascii); offset < static_cast<std::int32_t>(text.size());) {
        // Among ASCII characters exactly the controls, space and DEL are
        // white space, line breaks or controls.
        if (const auto byte = static_cast<unsigned char>(text[static_cast<std::size_t>(offset)]); byte < 0x80) {
            if (byte <= 0x20 || byte == 0x7F) return false;
            ++offset;
            continue;
        }
        UChar32 scalar = 0;
        U8_NEXT(text.data(), offset, static_cast<std::int32_t>(text.size()), scalar);
        if (scalar < 0) return false;
        if (isWhitespaceOrNewline(static_cast<char32_t>(scalar)) || u_iscntrl(scalar) || u_isUWhiteSpace(scalar)) {
            return false;
        }
    }
    return true;
}

// The checks on the parsed address.
bool acceptableBookmarkURLParts(const Url& url) {
    const std::string& scheme = url.scheme();
    // `lower` is lower-case letters: a byte matches one of them in either
    // case exactly when it equals it with the case bit (0x20) set.
    const auto is = [&scheme](std::string_view lower) {
        return scheme.size() == lower.size() &&
               std::equal(scheme.begin(), scheme.end(), lower.begin(), [](char a, char b) { return (a | 0x20) == b; });
    };
    if (!is("https") && !is("http")) return false;
    if (!url.host() || url.host()->empty()) return false;
    if (url.user() || url.password()) return false;
    if (url.port() && *url.port() == 0) return false;
    return true;
}

}  // namespace

std::optional<Url> sanitizedBookmarkURL(std::string_view raw) {
    const std::string_view text = trimmingWhitespaceAndNewlines(raw);
    if (!acceptableBookmarkURLText(text)) return std::nullopt;
    std::optional<Url> url = Url::parse(text);
    if (!url || !acceptableBookmarkURLParts(*url)) return std::nullopt;
    return url;
}

bool isSanitizedBookmarkURL(const Url& url) {
    // Text that trimming would shorten gives another URL; acceptable text
    // holds no white space or line break at all, so trimming leaves it be.
    return acceptableBookmarkURLText(url.text()) && acceptableBookmarkURLParts(url);
}

}  // namespace tavrin
