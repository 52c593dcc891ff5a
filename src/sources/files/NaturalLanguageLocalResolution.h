#pragma once
// A short query that names one of the four standard folders, with or
// without an opening verb, answered at once with one row for that folder:
// no file search and no language model.
//
// Recognition (`standardDirectory`): trim; a text beginning with "." is
// never a folder; drop trailing sentence punctuation; fold case and width;
// at most 80 characters remain; remove at most one opening verb ("打开我的",
// "打开", "进入我的", ... long forms first) and trim again; what is left must
// be exactly one of the folder's names.
//
//   打开我的桌面 -> desktop, verb     Desktop。 -> desktop     查看 下载文件夹 -> downloads, verb
//   桌面上的文件, 我的桌面, 文档, .desktop -> nothing   ("文档" alone stays a file query)
//
// Resolution (`resolve`) also requires the folder to be known to the
// provider, to lie within the search locations (the provider's defaults and
// the user's added folders), not to be excluded, and to be accessible. It
// hands on the intent the query stands for (open this folder) and the
// validated one-step plan that carries it out. Any failure gives nothing
// and no message; the caller goes on with its next step. Nothing is
// cached: each call reads the provider afresh.
//
// Main thread (the provider's rule); reads the disk through the provider
// and to follow symbolic links of the locations.

#include "core/intent/ActionPlan.h"
#include "core/intent/IntentEnvelopeV2.h"
#include "core/results/SearchResultItem.h"
#include "core/url/Url.h"
#include "sources/files/StandardDirectory.h"
#include "sources/files/StandardDirectoryProvider.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin {

struct NaturalLanguageLocalResolution {
    IntentEnvelopeV2 envelope;   // openTarget, a folder at the standard location
    ActionPlan plan;             // [openTarget], validated unconfirmed
    SearchResultItem result;     // the folder's row ("standard-directory:" + case name)
    std::string interpretation;  // e.g. "已理解为：打开桌面（本机标准目录）"
    bool explicitlyOpensDirectory = false;  // the query began with an opening verb

    bool operator==(const NaturalLanguageLocalResolution&) const = default;

    // The folder a short query names, and whether an opening verb came first.
    static std::optional<std::pair<StandardDirectory, bool>> standardDirectory(std::string_view text);

    static std::optional<NaturalLanguageLocalResolution> resolve(std::string_view query,
                                                                 const StandardDirectoryProvider& provider,
                                                                 const std::vector<Url>& includedRoots,
                                                                 const std::vector<std::string>& excludedPaths);

    // The row title of each folder: "桌面", "下载文件夹", "文稿文件夹", "应用程序文件夹".
    static std::string_view title(StandardDirectory directory);
};

}  // namespace tavrin
