#pragma once
// FileTypeDescriber over the shared MIME database: GIO finds the type (by
// name, then by content), and the description is read from the type's own
// file under $XDG_DATA_HOME and $XDG_DATA_DIRS (mime/<media>/<sub>.xml) in
// the language asked for (zh-Hans as zh_CN, zh-Hant as zh_TW, else the
// language's own code), else its untranslated (English) comment. The
// generic types of unknown content (application/octet-stream) have no
// description here. Any thread.

#include "platform/files/FileTypeDescriber.h"

#include <string>
#include <vector>

namespace tavrin::platform {

class SharedMimeTypeDescriber final : public FileTypeDescriber {
public:
    SharedMimeTypeDescriber();
    // For tests: the data folders whose mime/ sub-folder is read, in order.
    explicit SharedMimeTypeDescriber(std::vector<std::string> dataFolders);

    std::optional<std::string> describe(const std::string& path, std::string_view language) const override;
    // The comment of a MIME type's own file, in `language`.
    std::optional<std::string> describeType(const std::string& mimeType, std::string_view language) const;

private:
    std::vector<std::string> dataFolders_;
};

}  // namespace tavrin::platform
