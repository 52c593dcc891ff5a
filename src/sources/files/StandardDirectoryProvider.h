#pragma once
// Where the standard folders (desktop, downloads, documents, applications)
// are, whether each can be opened, and the folders every file search covers
// whatever the user chose (the home folder and the folders applications are
// installed in). Main thread only.

#include "core/url/Url.h"
#include "sources/files/StandardDirectory.h"

#include <optional>
#include <vector>

namespace tavrin {

class StandardDirectoryProvider {
public:
    virtual ~StandardDirectoryProvider() = default;

    // Nothing for a folder this desktop does not have.
    virtual std::optional<Url> location(StandardDirectory directory) const = 0;
    // Whether the folder exists, is a directory, and may be read and listed.
    virtual bool isAccessibleDirectory(const Url& url) const = 0;
    virtual std::vector<Url> defaultSearchLocations() const = 0;
};

}  // namespace tavrin
