/*
 * Reads the desktop's bookmark list afresh on each call and turns its entries into local paths
 * with a time of last use. The list's location is fixed at construction, from the environment or
 * by the caller. A list that is missing, too large or unparsable gives an empty result, not an
 * error. Entries keep the order in which GLib returns them; nothing here sorts them or checks that
 * the files still exist.
 */
#include "platform/linux/xdg/XbelRecentlyUsedFiles.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <system_error>

namespace tavrin::platform {

namespace {

constexpr std::uintmax_t listSizeLimit = std::uintmax_t{16} << 20;

std::filesystem::path defaultList() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative value counts as unset, as the XDG base directory rules ask.
    if (data && *data == '/') return std::filesystem::path(data) / "recently-used.xbel";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/") / ".local/share/recently-used.xbel";
}

std::chrono::system_clock::time_point timeOf(GDateTime* time) {
    // A missing date becomes the epoch, so it loses to a real one when the later of two dates is
    // taken.
    if (!time) return {};
    // GLib gives whole seconds and the microseconds within them apart: 2 s and 500 µs become
    // 2,000,500 µs.
    return std::chrono::system_clock::time_point(std::chrono::microseconds(g_date_time_to_unix(time) * 1'000'000 +
                                                                           g_date_time_get_microsecond(time)));
}

}  // namespace

XbelRecentlyUsedFiles::XbelRecentlyUsedFiles() : list_(defaultList()) {}

std::vector<RecentlyUsedFile> XbelRecentlyUsedFiles::recentlyUsed() {
    std::error_code error;
    const auto size = std::filesystem::file_size(list_, error);
    if (error || size > listSizeLimit) return {};
    std::unique_ptr<GBookmarkFile, decltype(&g_bookmark_file_free)> bookmarks(g_bookmark_file_new(),
                                                                              g_bookmark_file_free);
    if (!g_bookmark_file_load_from_file(bookmarks.get(), list_.c_str(), nullptr)) return {};
    gsize count = 0;
    std::unique_ptr<gchar*, decltype(&g_strfreev)> uris(g_bookmark_file_get_uris(bookmarks.get(), &count),
                                                         g_strfreev);
    std::vector<RecentlyUsedFile> files;
    for (gsize i = 0; i < count; ++i) {
        const gchar* uri = uris.get()[i];
        std::unique_ptr<gchar, decltype(&g_free)> path(g_filename_from_uri(uri, nullptr, nullptr), g_free);
        // The conversion yields null for addresses that are not local files, such as https ones,
        // and those entries are skipped.
        if (!path || path.get()[0] != '/') continue;
        const auto visited = timeOf(g_bookmark_file_get_visited_date_time(bookmarks.get(), uri, nullptr));
        const auto modified = timeOf(g_bookmark_file_get_modified_date_time(bookmarks.get(), uri, nullptr));
        files.push_back({.path = path.get(), .lastUsed = std::max(visited, modified)});
    }
    return files;
}

}  // namespace tavrin::platform
