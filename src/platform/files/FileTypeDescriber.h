#pragma once
// The desktop's description of a file's type ("PDF 文档", "plain text
// document"), from the shared MIME database: the type is found from the
// name and, where the name says nothing, the first bytes; its description
// is taken in the interface language. Nothing when the type is not known
// (plain bytes) or has no description, so the caller can fall back on its
// own words.
//
// Reads the file system (a few kilobytes at most); main thread or any
// thread, as the engine says.

#include <optional>
#include <string>
#include <string_view>

namespace tavrin::platform {

class FileTypeDescriber {
public:
    virtual ~FileTypeDescriber() = default;
    // `language` is the interface language's tag ("zh-Hans", "en").
    virtual std::optional<std::string> describe(const std::string& path, std::string_view language) const = 0;
};

}  // namespace tavrin::platform
