/*
 * Recognises typed text that names an existing file or folder and builds the row that opens it.
 * The quick syntactic check and the full resolution share the same cleaning and prefix tests, so
 * whatever resolves also looks like a path, but not the reverse. Resolution expands the text,
 * rejects what is not absolute, standardises it and only then asks the file system. The row is
 * built from the stored URL and kind alone, without looking at the disk again.
 */
#include "sources/files/DirectPathTarget.h"

#include "core/results/ResultIdPrefix.h"
#include "core/text/Utf8.h"
#include "core/text/WhitespaceTrimming.h"
#include "sources/files/StandardizedPath.h"

#include <system_error>

namespace tavrin {

namespace {

constexpr std::string_view fileScheme = "file://";

std::string asciiLowercased(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return lowered;
}

bool startsWithFileScheme(std::string_view text) {
    // substr clamps to the text's length, so text shorter than the scheme simply compares unequal.
    return asciiLowercased(text.substr(0, fileScheme.size())) == fileScheme;
}

// Trimmed and unquoted; nothing when that leaves no text.
std::optional<std::string> cleanedPathText(std::string_view text) {
    // Trimming comes first so that quotes surrounded by blanks are still found at the ends. Blanks
    // inside the quotes stay: "\" /tmp\"" yields " /tmp", which is then not path-like.
    auto stripped = DirectPathTarget::strippingMatchingQuotes(trimmingWhitespaceAndNewlines(text));
    if (!stripped || stripped->empty()) return std::nullopt;
    return stripped;
}

bool isPathLike(std::string_view cleaned) {
    return cleaned == "~" || cleaned.starts_with("~/") || cleaned.starts_with('/') || startsWithFileScheme(cleaned);
}

// The path the cleaned, path-like text names, before standardisation.
std::optional<std::string> pathOf(const std::string& cleaned, const std::filesystem::path& homeDirectory) {
    if (startsWithFileScheme(cleaned)) {
        const auto url = Url::parse(cleaned);
        if (!url || !url->isFileURL()) return std::nullopt;
        return url->path();
    }
    if (cleaned == "~") return homeDirectory.native();
    // Joined as strings because the path operator / would drop the home folder when the rest is
    // absolute: "~//etc" must stay below home.
    if (cleaned.starts_with("~/")) return homeDirectory.native() + "/" + cleaned.substr(2);
    return cleaned;
}

}  // namespace

std::optional<std::string> DirectPathTarget::strippingMatchingQuotes(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const char first = text.front();
    if ((first == '"' || first == '\'') && text.back() == first) {
        // A lone quote is both first and last character; without this check size() - 2 would wrap
        // around.
        if (text.size() == 1) return std::nullopt;
        return std::string(text.substr(1, text.size() - 2));
    }
    return std::string(text);
}

bool DirectPathTarget::looksLikePath(std::string_view text) {
    const auto cleaned = cleanedPathText(text);
    return cleaned && isPathLike(*cleaned);
}

std::optional<DirectPathTarget> DirectPathTarget::resolve(std::string_view query,
                                                          const std::filesystem::path& homeDirectory) {
    const auto cleaned = cleanedPathText(query);
    if (!cleaned || !isPathLike(*cleaned)) return std::nullopt;
    const auto raw = pathOf(*cleaned, homeDirectory);
    // Relative text (a home folder that is not absolute, a URL without a
    // path) would name something under the working folder: never a target.
    if (!raw || !raw->starts_with('/') || raw->find('\0') != std::string::npos) return std::nullopt;
    const std::string path = standardizedPath(*raw);

    std::error_code error;
    // Links are followed, so a dangling link is refused below, as is an item whose status cannot
    // be read.
    const auto status = std::filesystem::status(std::filesystem::path(path), error);
    if (error || !std::filesystem::exists(status)) return std::nullopt;
    SearchResultKind kind = SearchResultKind::file;
    if (std::filesystem::is_directory(status)) {
        kind = SearchResultKind::folder;
    } else {
        // Reached only for non-directories, so a folder named "x.desktop" stays a folder. A file
        // named just ".desktop" has no extension here and stays a file.
        if (asciiLowercased(std::filesystem::path(path).extension().native()) == ".desktop") {
            kind = SearchResultKind::application;
        }
    }
    return DirectPathTarget{Url::fromFilePath(path), kind};
}

SearchResultItem DirectPathTarget::searchResult() const {
    const std::string path = url.path();
    std::string name = std::filesystem::path(path).filename().native();
    // The root "/" has no file name, so its path stands in.
    if (name.empty()) name = path;
    SearchResultItem row;
    row.id = std::string(ResultIdPrefix::directPath) + path;
    row.title = "在文件管理器中打开“" + lossyUtf8(name) + "”";
    row.subtitle = lossyUtf8(path);
    row.kind = kind;
    row.reason = "完整路径 · 按回车打开";
    row.url = url;
    row.score = 2000;
    row.confidence = SearchMatchConfidence::direct;
    return row;
}

}  // namespace tavrin
