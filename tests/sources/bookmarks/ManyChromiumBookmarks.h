/*
 * Builds a browser bookmarks tree in memory and returns it as JSON text. One lambda makes and
 * numbers the nodes, each folder is filled before it is moved into its parent, and the three roots
 * are joined at the end.
 */
#pragma once
// A Chromium "Bookmarks" file as the browser writes it, with `count`
// bookmarks in folders of 100 on the bookmarks bar: a large real library
// for the tests of a long import.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdio>
#include <string>

namespace tavrin::testing {

inline std::string manyChromiumBookmarks(std::size_t count) {
    // Captured by reference below, so ids keep rising in creation order: the bar gets 11, the
    // first folder 12, its first bookmark 13.
    int id = 10;
    const auto node = [&id](const char* type, const std::string& name) {
        ++id;
        // 24 fixed characters, 12 zero-padded digits and the terminating NUL make 37.
        char guid[37];
        std::snprintf(guid, sizeof guid, "00000000-0000-4000-8000-%012d", id);
        return nlohmann::json{{"date_added", "13441863623451852"}, {"date_last_used", "0"}, {"guid", guid},
                              {"id", std::to_string(id)}, {"name", name}, {"type", type}};
    };
    nlohmann::json bar = node("folder", "书签栏");
    // Set explicitly, because with a count of 0 nothing is pushed and the key must still hold an
    // empty array.
    bar["children"] = nlohmann::json::array();
    for (std::size_t first = 0; first < count; first += 100) {
        nlohmann::json folder = node("folder", "文件夹 " + std::to_string(first / 100 + 1));
        folder["children"] = nlohmann::json::array();
        // The last folder may be short: a count of 250 gives folders of 100, 100 and 50.
        for (std::size_t i = first; i < count && i < first + 100; ++i) {
            nlohmann::json bookmark = node("url", "书签 " + std::to_string(i + 1) + " 的标题");
            bookmark["url"] = "https://site" + std::to_string(i + 1) + ".example.org/page/" + std::to_string(i);
            folder["children"].push_back(std::move(bookmark));
        }
        bar["children"].push_back(std::move(folder));
    }
    nlohmann::json other = node("folder", "其他书签");
    other["children"] = nlohmann::json::array();
    nlohmann::json synced = node("folder", "移动设备书签");
    synced["children"] = nlohmann::json::array();
    const nlohmann::json file{{"checksum", "00000000000000000000000000000000"},
                              {"roots", {{"bookmark_bar", bar}, {"other", other}, {"synced", synced}}},
                              {"version", 1}};
    return file.dump(3);
}

}  // namespace tavrin::testing
