#pragma once
// The duplicate test the three parsers share: a set of (root, folder path,
// title, URL text) identities. Each part is written with its length in
// front, so no folder or title text can make two different identities
// collide.

#include "sources/bookmarks/BrowserBookmarkRoot.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tavrin::detail {

class BookmarkIdentitySet {
public:
    // True when the identity is new (and is now recorded).
    bool insert(BrowserBookmarkRoot root, const std::vector<std::string>& folders, std::string_view title,
                std::string_view url) {
        std::string key;
        key.reserve(title.size() + url.size() + 24);
        key.push_back(static_cast<char>('0' + static_cast<int>(root)));
        for (const std::string& folder : folders) append(key, folder);
        key.push_back('|');
        append(key, title);
        append(key, url);
        return seen_.insert(std::move(key)).second;
    }

private:
    static void append(std::string& key, std::string_view part) {
        const std::size_t size = part.size();
        key.append(reinterpret_cast<const char*>(&size), sizeof size);
        key.append(part);
    }

    std::unordered_set<std::string> seen_;
};

}  // namespace tavrin::detail
