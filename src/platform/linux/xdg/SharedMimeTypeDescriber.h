#pragma once
// FileTypeDescriber over the shared MIME database: GIO finds the type
// from the name and, where the name is not enough, the first 8 KiB
// (regular files only, read without blocking); a text type that the name
// gives to bytes that do not read as text (core/text/TextLikeBytes.h) is
// replaced by the type of the bytes alone. The description is read from the
// type's own file under $XDG_DATA_HOME and $XDG_DATA_DIRS
// (mime/<media>/<sub>.xml) in the language asked for (zh-Hans as zh_CN,
// zh-Hant as zh_TW, else the language's own code), else its untranslated
// (English) comment, whose first letter is then made a capital. Unknown
// bytes (application/octet-stream) have no description. Any thread.

#include "platform/files/FileTypeDescriber.h"

#include <string>
#include <vector>

namespace tavrin::platform {

class SharedMimeTypeDescriber final : public FileTypeDescriber {
public:
    SharedMimeTypeDescriber();
    // For tests: the data folders whose mime/ sub-folder is read, in order.
    explicit SharedMimeTypeDescriber(std::vector<std::string> dataFolders);

    std::optional<FileTypeDescription> describe(const std::string& path, std::string_view language) const override;
    // The comment of a MIME type's own file, in `language`, as written.
    std::optional<std::string> describeType(const std::string& mimeType, std::string_view language) const;

private:
    std::vector<std::string> dataFolders_;
};

}  // namespace tavrin::platform
