/*
 * Tries the sources of a name from the most to the least specific and returns at the first that
 * yields one, keeping the describer's answer for the MIME check near the end.
 */
#include "sources/files/FileKindDescription.h"

#include "core/text/Utf8.h"

#include <algorithm>
#include <filesystem>

namespace tavrin {

std::string fileKindDescription(const std::string& path, bool isDirectory, const platform::FileTypeDescriber* fileTypes,
                                std::string_view language) {
    const auto described = fileTypes ? fileTypes->describe(path, language) : std::nullopt;
    if (described && described->comment && !described->comment->empty()) return *described->comment;
    if (isDirectory) return "文件夹";
    std::string extension = std::filesystem::path(path).extension().string();
    // The extension includes its dot, so "notes." has size 1 and counts as having none.
    if (extension.size() > 1) {
        extension.erase(0, 1);
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
        return lossyUtf8(extension) + " 文件";
    }
    if (described && described->mimeType == "application/octet-stream") return "二进制文件";
    return "文件";
}

}  // namespace tavrin
