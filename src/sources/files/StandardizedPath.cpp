/*
 * Resolves a path's segments on a stack and joins them again, so that the file-URL helpers and the
 * prefix test work on plain bytes.
 */
#include "sources/files/StandardizedPath.h"

#include <vector>

namespace tavrin {

std::string standardizedPath(std::string_view path) {
    const bool absolute = path.starts_with('/');
    std::vector<std::string_view> segments;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        std::size_t end = path.find('/', begin);
        if (end == std::string_view::npos) end = path.size();
        std::string_view segment = path.substr(begin, end - begin);
        if (segment == "..") {
            // A ".." cancels the segment before it; with none left it is dropped in an absolute
            // path and kept in a relative one: "/a/../.." gives "/", "a/../../b" gives "../b".
            if (!segments.empty() && segments.back() != "..") {
                segments.pop_back();
            } else if (!absolute) {
                segments.push_back(segment);
            }
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        // After the last segment end is path.size(), so begin passes it and the loop ends.
        begin = end + 1;
    }
    std::string result;
    result.reserve(path.size() + 1);
    if (absolute) result.push_back('/');
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) result.push_back('/');
        result.append(segments[i].data(), segments[i].size());
    }
    // A relative path that cancels out, such as "a/..", becomes ".".
    if (result.empty()) result.push_back('.');
    return result;
}

bool isPathWithin(std::string_view path, std::string_view folder) {
    if (folder.empty()) return false;
    if (folder == "/") return true;
    // The byte after the prefix must be a separator, so "/a/bc" is not within "/a/b".
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

std::optional<std::string> standardizedFilePath(const Url& url) {
    if (!url.isFileURL()) return std::nullopt;
    return standardizedPath(url.path());
}

std::string parentFolderPath(const Url& url) {
    auto path = standardizedFilePath(url);
    if (!path || *path == "/") return {};
    const auto slash = path->rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path->substr(0, slash);
}

}  // namespace tavrin
