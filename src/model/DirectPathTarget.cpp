/*
 * Turns typed text into a result row that opens an existing file or folder. The text is trimmed
 * and unquoted, recognised by its prefix, expanded to a path, normalised and then looked up on
 * disk. The prefix test touches no disk, so only text that passes it costs a file system call. The
 * row is built later from the stored URL and kind alone, without checking the item again.
 */
#include "model/DirectPathTarget.h"

#include "core/results/ResultIdPrefix.h"
#include "core/text/Utf8.h"
#include "core/websearch/WhitespaceTrimming.h"

#include <algorithm>
#include <system_error>

namespace tavrin {

namespace {

std::string lowerASCII(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return lowered;
}

// Trimming comes first, so spaces around the quotes go and do not hide them from the quote check.
// A quoted empty string unquotes to empty text and counts as nothing.
std::optional<std::string> cleanedPathText(std::string_view text) {
    auto stripped = DirectPathTarget::strippingMatchingQuotes(trimmingWhitespaceAndNewlines(text));
    if (!stripped || stripped->empty()) return std::nullopt;
    return stripped;
}

}  // namespace

std::optional<std::string> DirectPathTarget::strippingMatchingQuotes(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const char first = text.front();
    if ((first == '"' || first == '\'') && text.back() == first) {
        // A lone quote is both first and last character; without this exit, size() - 2 would wrap
        // around.
        if (text.size() == 1) return std::nullopt;
        return std::string(text.substr(1, text.size() - 2));
    }
    return std::string(text);
}

bool DirectPathTarget::looksLikePath(std::string_view text) {
    const auto cleaned = cleanedPathText(text);
    if (!cleaned) return false;
    if (*cleaned == "~" || cleaned->starts_with("~/") || cleaned->starts_with('/')) return true;
    return lowerASCII(*cleaned).starts_with("file://");
}

std::optional<DirectPathTarget> DirectPathTarget::resolve(std::string_view query,
                                                          const std::filesystem::path& homeDirectory) {
    const auto cleaned = cleanedPathText(query);
    if (!cleaned || !looksLikePath(*cleaned)) return std::nullopt;
    std::filesystem::path path;
    if (lowerASCII(*cleaned).starts_with("file://")) {
        const auto url = Url::parse(*cleaned);
        if (!url || !url->isFileURL()) return std::nullopt;
        path = url->path();
    } else if (*cleaned == "~") {
        path = homeDirectory;
    } else if (cleaned->starts_with("~/")) {
        // Both characters of "~/" must go: appending "/docs" would replace the home folder, while
        // "docs" extends it.
        path = homeDirectory / cleaned->substr(2);
    } else {
        path = *cleaned;
    }
    path = path.lexically_normal();
    std::string text = path.string();
    // Normalising keeps a trailing slash, so "/tmp/" becomes "/tmp" here; the size check leaves
    // the root "/" whole.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    std::error_code error;
    // Follows symbolic links: a link to a folder counts as a folder, and a dangling link resolves
    // to nothing. Errors arrive in the error code instead of being thrown.
    const auto status = std::filesystem::status(text, error);
    if (error || !std::filesystem::exists(status)) return std::nullopt;
    const bool isDirectory = std::filesystem::is_directory(status);
    return DirectPathTarget{Url::fromFilePath(text), isDirectory ? SearchResultKind::folder : SearchResultKind::file};
}

SearchResultItem DirectPathTarget::searchResult() const {
    const std::string path = url.path();
    std::string name = std::filesystem::path(path).filename().string();
    // The root "/" has no file name, so the title shows the path itself.
    if (name.empty()) name = path;
    SearchResultItem row;
    row.id = std::string(ResultIdPrefix::directPath) + path;
    row.title = "在文件管理器中打开“" + lossyUtf8(name) + "”";
    row.subtitle = lossyUtf8(path);
    row.kind = kind;
    row.reason = "完整路径 · 按回车打开";
    row.url = url;
    row.score = 2000;
    return row;
}

}  // namespace tavrin
