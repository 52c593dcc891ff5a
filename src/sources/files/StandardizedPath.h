#pragma once
// The one spelling of a file's path that duplicate checks compare: the path
// of a file URL with "." and ".." segments resolved and repeated or trailing
// separators removed, lexically (symbolic links are not followed, nothing is
// read from the disk). Paths are bytes; nothing here assumes UTF-8.
// Pure; any thread.

#include "core/url/Url.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

std::string standardizedPath(std::string_view path);

// The standardised path of a file URL; none for any other URL.
std::optional<std::string> standardizedFilePath(const Url& url);

// Whether `path` is `folder` itself or lies below it, both standardised.
// The root holds every path; an empty folder holds none.
bool isPathWithin(std::string_view path, std::string_view folder);

// The path of the folder that holds the item at `url` (its URL without the
// last path component); empty for the root and for non-file URLs.
std::string parentFolderPath(const Url& url);

}  // namespace tavrin
