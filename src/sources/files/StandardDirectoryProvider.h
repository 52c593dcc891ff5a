#pragma once
// Where the standard folders (desktop, downloads, documents, applications)
// are, and whether each can be opened. Main thread only.

#include "core/url/Url.h"
#include "sources/files/StandardDirectory.h"

#include <optional>

namespace tavrin {

class StandardDirectoryProvider {
public:
    virtual ~StandardDirectoryProvider() = default;

    virtual std::optional<Url> location(StandardDirectory directory) const = 0;
    virtual bool isAccessibleDirectory(const Url& url) const = 0;
};

}  // namespace tavrin
