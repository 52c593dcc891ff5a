#pragma once
// A bookmark file that discovery found, or a browser whose bookmarks must
// first be exported. A value; compared field by field; identified by `id`,
// which is the same for the same browser, profile, format and path on
// every discovery.

#include "core/base/Uuid.h"
#include "core/url/Url.h"
#include "sources/bookmarks/BrowserBookmarkSourceFormat.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

struct BrowserBookmarkCandidate {
    enum class Status {
        ready,           // a readable regular file
        exportRequired,  // export the bookmarks as HTML from the browser, then choose that file
        unsupported,     // never produced by discovery; shown by the settings page
    };

    Uuid id;
    std::string browserName;
    std::string profileName;  // empty for a file at the top of a browser folder
    BrowserBookmarkSourceFormat format = BrowserBookmarkSourceFormat::chromium;
    std::optional<Url> url;  // the file; none when it must be exported first
    Status status = Status::ready;

    // What the settings page shows for a browser whose bookmarks must be
    // exported first (Firefox keeps them in a database Lomantis does not read).
    static constexpr std::string_view exportHelpText =
        "Firefox 把书签保存在自己的数据库中，岚衡不读取它。请在 Firefox 的书签管理器中选择“导出书签到 HTML”，再选择导出的文件导入。";

    bool isSelectable() const { return status == Status::ready && url.has_value(); }
    bool operator==(const BrowserBookmarkCandidate&) const = default;
};

std::string_view toString(BrowserBookmarkCandidate::Status status);

}  // namespace tavrin
