#pragma once
// A FileTypeDescriber that answers from a table of paths, and remembers the
// language it was asked in. Paths not in the table have no description.

#include "platform/files/FileTypeDescriber.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::testing {

class FakeFileTypeDescriber final : public platform::FileTypeDescriber {
public:
    std::optional<std::string> describe(const std::string& path, std::string_view language) const override {
        asked.emplace_back(path, std::string(language));
        const auto found = descriptions.find(path);
        if (found == descriptions.end()) return std::nullopt;
        return found->second;
    }

    std::map<std::string, std::string> descriptions;
    mutable std::vector<std::pair<std::string, std::string>> asked;  // path, language
};

}  // namespace tavrin::testing
