#include "sources/bookmarks/BookmarkFormatRecognition.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace tavrin {

namespace {

// How far into the file the XML and HTML headers are looked for.
constexpr std::size_t headerWindow = 4096;

bool containsFolded(std::string_view text, std::string_view lowered) {
    const auto it = std::search(text.begin(), text.end(), lowered.begin(), lowered.end(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
    return it != text.end();
}

std::string_view skipLeadingSpace(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n')) {
        text.remove_prefix(1);
    }
    return text;
}

// The ASCII of a UTF-16 start (either byte order, with a byte-order mark):
// enough to find an ASCII header.
std::string narrowedUTF16(std::span<const std::uint8_t> bytes) {
    std::string narrow;
    if (bytes.size() < 2) return narrow;
    const bool little = bytes[0] == 0xFF && bytes[1] == 0xFE;
    const bool big = bytes[0] == 0xFE && bytes[1] == 0xFF;
    if (!little && !big) return narrow;
    const std::size_t end = std::min(bytes.size(), 2 + 2 * headerWindow);
    for (std::size_t i = 2; i + 1 < end; i += 2) {
        const std::uint8_t low = little ? bytes[i] : bytes[i + 1];
        const std::uint8_t high = little ? bytes[i + 1] : bytes[i];
        narrow.push_back(high == 0 && low < 0x80 ? static_cast<char>(low) : '?');
    }
    return narrow;
}

}  // namespace

std::optional<BrowserBookmarkSourceFormat> recognizeBookmarkFileFormat(std::span<const std::uint8_t> bytes) {
    const std::string_view whole(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (whole.starts_with("bplist00")) return BrowserBookmarkSourceFormat::safari;
    const std::string_view text = skipLeadingSpace(whole);
    if (text.starts_with("{") && text.find("\"roots\"") != std::string_view::npos) {
        return BrowserBookmarkSourceFormat::chromium;
    }
    const std::string_view head = text.substr(0, headerWindow);
    if (head.starts_with("<") && containsFolded(head, "<plist") && !containsFolded(head, "<html")) {
        return BrowserBookmarkSourceFormat::safari;
    }
    // Browsers also export the Netscape list without its header line: an
    // HTML definition list of entries ("<DL>" holding "<DT>" items).
    const auto isNetscapeList = [](std::string_view start) {
        return containsFolded(start, "netscape-bookmark-file") ||
               (containsFolded(start, "<dl") && containsFolded(start, "<dt>"));
    };
    if (isNetscapeList(head) || isNetscapeList(narrowedUTF16(bytes))) return BrowserBookmarkSourceFormat::netscapeHTML;
    return std::nullopt;
}

}  // namespace tavrin
