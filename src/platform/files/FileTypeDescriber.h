#pragma once
// The type of a file and the desktop's description of it ("PDF 文档",
// "Plain text document"), from the shared MIME database. The type is found
// from the name and, where the name says nothing, the first bytes; a name
// that claims text over bytes that do not read as text (a program called
// "report.csv") is overruled by the bytes. The description is taken in the
// interface language.
//
// The one check of a file's kind: the file details card and the preview's
// card both name a file by it, so they never disagree.
//
// Reads the file system (a few kilobytes at most); main thread or any
// thread, as the engine says.

#include <optional>
#include <string>
#include <string_view>

namespace tavrin::platform {

struct FileTypeDescription {
    // "text/csv"; "application/octet-stream" for bytes of no known kind.
    std::string mimeType;
    // The desktop's words for the type in the language asked for; nothing
    // when the type has none (plain bytes have none).
    std::optional<std::string> comment;

    bool operator==(const FileTypeDescription&) const = default;
};

class FileTypeDescriber {
public:
    virtual ~FileTypeDescriber() = default;
    // `language` is the interface language's tag ("zh-Hans", "en"). Nothing
    // when the item cannot be read at all.
    virtual std::optional<FileTypeDescription> describe(const std::string& path, std::string_view language) const = 0;
};

}  // namespace tavrin::platform
