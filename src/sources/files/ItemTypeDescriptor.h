#pragma once
// What a file query names as the kind of item it looks for: the result
// kinds it admits, the extensions it admits (none: any), and the Chinese
// noun the interpretation shows ("图片", "PDF 文档"). The fixed descriptors
// and the word tables that lead to them are in FileTypeVocabulary.h.
// A plain value.

#include "core/results/SearchResultKind.h"

#include <optional>
#include <set>
#include <string>

namespace tavrin {

struct ItemTypeDescriptor {
    std::set<SearchResultKind> allowedKinds;
    std::optional<std::set<std::string>> allowedFileExtensions;
    std::string description;

    bool operator==(const ItemTypeDescriptor&) const = default;
};

}  // namespace tavrin
