#pragma once
// One imported source: a browser profile's bookmark file that the user
// chose, with the file's identity and format. A value; compared field by
// field (the authorisation byte for byte).
//
// `authorizationData` is the opaque blob that lets the program find the
// chosen file again (made and resolved by BrowserBookmarkScopeAccessing);
// 1 to 65536 bytes in a stored source. Names are at most 256 UTF-8 bytes;
// the browser name is not blank. Only `readingEnabled` ever changes: false
// while the user has paused reading of the source.

#include "core/base/Bytes.h"
#include "core/base/Uuid.h"
#include "sources/bookmarks/BrowserBookmarkFileIdentity.h"
#include "sources/bookmarks/BrowserBookmarkSourceFormat.h"

#include <string>

namespace tavrin {

struct BrowserBookmarkSource {
    Uuid id;
    std::string browserName;
    std::string profileName;
    Bytes authorizationData;
    BrowserBookmarkFileIdentity fileIdentity;
    BrowserBookmarkSourceFormat format = BrowserBookmarkSourceFormat::chromium;
    bool readingEnabled = true;

    bool operator==(const BrowserBookmarkSource&) const = default;
};

}  // namespace tavrin
