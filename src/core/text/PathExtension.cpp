#include "core/text/PathExtension.h"

namespace tavrin {
namespace {

// White space of any script, read from raw bytes (the text may not be valid
// UTF-8): ASCII white space, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F and U+3000.
bool containsWhiteSpace(std::string_view text) {
    const auto at = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned c = at(i);
        if (c == ' ' || (c >= '\t' && c <= '\r')) return true;
        if (c == 0xC2 && (at(i + 1) == 0x85 || at(i + 1) == 0xA0)) return true;
        if (c == 0xE1 && at(i + 1) == 0x9A && at(i + 2) == 0x80) return true;
        if (c == 0xE2 && at(i + 1) == 0x80) {
            const unsigned last = at(i + 2);
            if ((last >= 0x80 && last <= 0x8A) || last == 0xA8 || last == 0xA9 || last == 0xAF) return true;
        }
        if (c == 0xE2 && at(i + 1) == 0x81 && at(i + 2) == 0x9F) return true;
        if (c == 0xE3 && at(i + 1) == 0x80 && at(i + 2) == 0x80) return true;
    }
    return false;
}

// `path` without trailing slashes (a lone "/" stays).
std::string_view trimTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

// Offset of the extension's dot inside `path`, or npos.
std::size_t extensionDot(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t componentStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot <= componentStart) return std::string_view::npos;
    const std::string_view extension = path.substr(dot + 1);
    if (extension.empty()) return std::string_view::npos;
    if (containsWhiteSpace(extension)) return std::string_view::npos;
    return dot;
}

}  // namespace

std::string_view pathExtension(std::string_view path) {
    path = trimTrailingSlashes(path);
    const std::size_t dot = extensionDot(path);
    return dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
}

std::string removingPathExtension(std::string_view path) {
    path = trimTrailingSlashes(path);
    const std::size_t dot = extensionDot(path);
    return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

}  // namespace tavrin
