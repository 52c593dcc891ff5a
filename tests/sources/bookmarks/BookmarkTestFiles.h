/*
 * Supplies bookmark files to tests, either from the fixture folder or generated on the spot.
 * Fixture paths hang off TAVRIN_FIXTURE_DIR, which the build must define, and readFixture goes
 * through the same path helper. The Safari tree is assembled as XML text and, on request, turned
 * into a binary property list; the result is a byte string that writeBytes can put on disk.
 */
#pragma once
// Helpers for the bookmark tests: the real browser files and small writes.

#include "core/base/Bytes.h"

#include <plist/plist.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace tavrin::testing {

inline std::filesystem::path bookmarkFixture(std::string_view name) {
    return std::filesystem::path(TAVRIN_FIXTURE_DIR) / "bookmarks" / name;
}

inline Bytes readFixture(std::string_view name) {
    std::ifstream in(bookmarkFixture(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates an existing file instead of replacing it, so a rewrite keeps the same inode. A test
// that needs a different file under the same name writes a second one and renames it.
inline void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A small Safari "Bookmarks.plist" as Safari lays it out: the favourites
// bar with two bookmarks, the menu with one in a folder "工作", and the
// reading list (never imported). Binary as Safari writes it, or XML.
inline std::string safariBookmarksPlist(bool binary) {
    const auto key = [](std::string_view name, std::string_view value) {
        return "<key>" + std::string(name) + "</key><string>" + std::string(value) + "</string>";
    };
    const auto leaf = [&](std::string_view url, std::string_view title) {
        return "<dict>" + key("WebBookmarkType", "WebBookmarkTypeLeaf") + key("URLString", url) +
               "<key>URIDictionary</key><dict>" + key("title", title) + "</dict></dict>";
    };
    const auto list = [&](std::string_view title, const std::string& children) {
        return "<dict>" + key("WebBookmarkType", "WebBookmarkTypeList") + key("Title", title) +
               "<key>Children</key><array>" + children + "</array></dict>";
    };
    // The outer list has an empty title and holds the three named lists. Outside the reading list
    // there are 2 + 1 = 3 leaves, the count an import should give.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">" +
        list("", list("BookmarksBar", leaf("https://github.com/", "GitHub") + leaf("https://www.kernel.org/", "Kernel")) +
                     list("BookmarksMenu", list("工作", leaf("https://wiki.example.com/", "团队 Wiki"))) +
                     list("com.apple.ReadingList", leaf("https://read.example.com/", "Later"))) +
        "</plist>\n";
    if (!binary) return xml;
    plist_t tree = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &tree);
    char* data = nullptr;
    std::uint32_t length = 0;
    if (tree != nullptr) plist_to_bin(tree, &data, &length);
    plist_free(tree);
    // Copied by length, because a binary property list may contain zero bytes. The copy must come
    // before the free of the buffer that plist_to_bin allocated; a failed conversion leaves data
    // null and gives an empty string.
    std::string result = data != nullptr ? std::string(data, length) : std::string();
    std::free(data);
    return result;
}

}  // namespace tavrin::testing
