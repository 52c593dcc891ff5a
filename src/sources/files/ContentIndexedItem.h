#pragma once
// One hit of the content search: a file whose text holds the query.
// `id` is "content:" followed by the file path. A plain value.

#include "core/url/Url.h"

#include <string>

namespace tavrin {

struct ContentIndexedItem {
    std::string id;
    std::string title;    // the file name
    Url url;              // file URL
    std::string snippet;  // the excerpt around the hit

    bool operator==(const ContentIndexedItem&) const = default;
};

}  // namespace tavrin
