#pragma once
// A FileTypeDescriber that answers from a table of paths, and remembers the
// language it was asked in. A path in `descriptions` has that comment (of a
// type named "application/x-test"), one in `types` that type without a
// comment; any other path is plain bytes (application/octet-stream, no
// comment).

#include "platform/files/FileTypeDescriber.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::testing {

class FakeFileTypeDescriber final : public platform::FileTypeDescriber {
public:
    std::optional<platform::FileTypeDescription> describe(const std::string& path,
                                                          std::string_view language) const override {
        asked.emplace_back(path, std::string(language));
        if (const auto found = descriptions.find(path); found != descriptions.end()) {
            return platform::FileTypeDescription{.mimeType = "application/x-test", .comment = found->second};
        }
        if (const auto found = types.find(path); found != types.end()) {
            return platform::FileTypeDescription{.mimeType = found->second};
        }
        return platform::FileTypeDescription{.mimeType = "application/octet-stream"};
    }

    std::map<std::string, std::string> descriptions;
    std::map<std::string, std::string> types;
    mutable std::vector<std::pair<std::string, std::string>> asked;  // path, language
};

}  // namespace tavrin::testing
