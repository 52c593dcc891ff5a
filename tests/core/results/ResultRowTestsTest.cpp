/*
 * Checks which operations a result row offers, judged from its id prefix, kind and URL together.
 * Each case builds a bare row and states the expected answers: whether it is a local file, can be
 * personalized, can be copied as a file, and which file menu entries it gets. The rows that are
 * not local files all have an empty menu.
 */
#include "core/results/SearchResultItem.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using enum ResultFileMenuAction;
using Kind = SearchResultKind;

// Sets just the three fields under test; the others keep their defaults. A missing URL text gives
// a row without a URL.
SearchResultItem row(std::string id, Kind kind, std::optional<std::string> url) {
    return SearchResultItem{.id = std::move(id), .kind = kind, .url = url ? Url::parse(*url) : std::nullopt};
}

struct RowCase {
    const char* label;
    SearchResultItem item;
    bool localFile;
    // Independent of localFile: the web mode row is personalizable without a file, and the direct
    // path is a local file that is not personalizable.
    bool personalizable;
    bool copyableFile;
    // Compared as a vector, so the order of the entries counts too.
    std::vector<ResultFileMenuAction> menu;
};

TEST(ResultRowTests, DecideWhatAppliesToARow) {
    const std::vector<ResultFileMenuAction> all = {preview, details, reveal, copyFile, copyPath};
    // Applications get this menu: they are local files that can be revealed, but not copied as
    // files.
    const std::vector<ResultFileMenuAction> noCopyFile = {preview, details, reveal, copyPath};
    const RowCase cases[] = {
        {"file", row("file:/home/u/a.txt", Kind::file, "file:///home/u/a.txt"), true, true, true, all},
        {"folder", row("custom:/home/u/docs", Kind::folder, "file:///home/u/docs/"), true, true, true, all},
        {"application",
         row("app:org.gnome.Nautilus", Kind::application, "file:///usr/share/applications/n.desktop"), true,
         true, false, noCopyFile},
        {"file kind with a web url",
         row("file:x", Kind::file, "https://example.com/a.txt"),
         false,
         true,
         false,
         {}},
        {"file kind without url", row("file:x", Kind::file, std::nullopt), false, true, false, {}},
        {"bookmark with a file url",
         row("browser-bookmark:1:2", Kind::browserBookmark, "file:///home/u/page.html"),
         false,
         false,
         false,
         {}},
        {"bookmark prefix on a file row",
         row("browser-bookmark:1:2", Kind::file, "file:///tmp/a"),
         false,
         false,
         false,
         {}},
        {"shortcut prefix with file url",
         row("website-shortcut:s", Kind::webAction, "file:///tmp/a"),
         false,
         false,
         false,
         {}},
        {"direct path", row("direct-path:/tmp", Kind::folder, "file:///tmp/"), true, false, true, all},
        {"standard folder", row("standard-directory:desktop", Kind::folder, "file:///home/u/Desktop/"), true,
         false, true, all},
        {"settings panel",
         row("system-setting:display", Kind::systemSetting, std::nullopt),
         false,
         false,
         false,
         {}},
        {"web search with engine",
         row("web-search:engine:baidu", Kind::webAction, "https://b.example/?q=x"),
         false,
         false,
         false,
         {}},
        {"web search on a site",
         row("web-search:shortcut:gh", Kind::webAction, std::nullopt),
         false,
         false,
         false,
         {}},
        {"web mode row",
         row("web:google:x", Kind::webAction, "https://g.example/?q=x"),
         false,
         true,
         false,
         {}},
        {"information row", row("info:local", Kind::information, std::nullopt), false, true, false, {}},
        {"command row", row("action:system:settings", Kind::action, std::nullopt), false, false, false, {}},
        {"upper-case file scheme", row("file:/a", Kind::file, "FILE:///a"), true, true, true, all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.item.isLocalFileResult(), c.localFile);
        EXPECT_EQ(c.item.isPersonalizable(), c.personalizable);
        EXPECT_EQ(c.item.isCopyableFile(), c.copyableFile);
        EXPECT_EQ(c.item.fileMenuActions(), c.menu);
    }
}

}  // namespace
}  // namespace tavrin
