/*
 * Turns the path of a damaged file and the path of its kept copy into one Chinese sentence for the
 * user. Files of the bookmark vault are told apart first, by extension and folder; any other file
 * is looked up by its bare name in a fixed table, and a name not found there gets a general
 * sentence. The functions hold no state and only build text.
 */
#include "app/DamagedFileNotice.h"

#include "core/i18n/PlaceholderFormat.h"
#include "core/stores/PinnedResultStore.h"
#include "core/stores/UsageStore.h"
#include "sources/apps/UserApplicationPurposeStore.h"
#include "sources/bookmarks/BrowserBookmarkVaultFiles.h"
#include "sources/commands/SnippetStore.h"
#include "sources/history/CalculationHistoryStore.h"
#include "sources/history/LocalSearchHistoryStore.h"
#include "sources/web/WebSearchEngineStore.h"
#include "sources/web/WebsiteShortcutStore.h"

#include <string_view>
#include <vector>

namespace tavrin {
namespace {

struct DamagedStoreSentence {
    std::string_view fileName;
    const char* sentence;
};

// Each sentence takes one value, the kept copy's path, so a new row needs exactly one %@. The
// first matching row wins.
constexpr DamagedStoreSentence kDamagedStoreSentences[] = {
    {PinnedResultStore::fileName, "固定结果的记录文件已损坏，固定的结果已清空；原文件保存在 %@。"},
    {UsageStore::fileName, "使用记录文件已损坏，结果排序暂时不再参考以往的使用；原文件保存在 %@。"},
    {WebSearchEngineStore::fileName, "自定义搜索引擎文件已损坏，网页搜索暂时只提供内置搜索引擎；原文件保存在 %@。"},
    {WebsiteShortcutStore::fileName, "快捷网站文件已损坏，自定义的快捷网站已清空；原文件保存在 %@。"},
    {SnippetStore::fileName, "文本片段文件已损坏，文本片段已清空；原文件保存在 %@。"},
    {UserApplicationPurposeStore::fileName, "应用用途文件已损坏，自定义的应用用途已清空；原文件保存在 %@。"},
    {LocalSearchHistoryStore::fileName, "本机搜索历史文件已损坏，已开始新的历史；原文件保存在 %@。"},
    {CalculationHistoryStore::fileName, "计算历史文件已损坏，已开始新的历史；原文件保存在 %@。"},
};

// Takes two values in this order: the damaged path, then the kept copy's path.
constexpr const char* kDamagedFileFallback = "文件 %@ 已损坏，已重新开始；原文件保存在 %@。";
constexpr const char* kDamagedBookmarkSource =
    "书签库中有一个来源已损坏，其中的书签暂时无法搜索；文件原样保留在 %@。可在设置的“网页”页撤销该来源后重新导入。";
constexpr const char* kDamagedBookmarkSourceCopied =
    "书签库中有一个来源已损坏，其中的书签暂时无法搜索；原文件另存了一份在 %@。可在设置的“网页”页撤销该来源后重新导入。";

// A source's sealed file in the bookmark vault: "<id>.enc" in its folder.
bool isBookmarkVaultFile(const std::filesystem::path& file) {
    // Both tests must hold: an .enc file in any other folder goes on to the name table.
    return file.extension() == ".enc" && file.parent_path().filename() == BrowserBookmarkVaultFiles::folderName;
}

}  // namespace

std::string damagedFileNotice(const std::filesystem::path& damaged, const std::filesystem::path& keptCopy) {
    if (isBookmarkVaultFile(damaged)) {
        // The vault keeps the damaged file in place, and a copy when it could make one.
        if (keptCopy == damaged) return damagedBookmarkSourceNotice(damaged);
        // Here the two paths differ, so the sentence names the separate copy, not the file left in
        // the vault.
        return formatPlaceholders(kDamagedBookmarkSourceCopied, std::vector<std::string>{keptCopy.string()});
    }
    // Only the last path component is compared, so the folder a store's file lies in does not
    // matter.
    const std::string name = damaged.filename().string();
    for (const auto& store : kDamagedStoreSentences) {
        if (name == store.fileName) return formatPlaceholders(store.sentence, std::vector<std::string>{keptCopy.string()});
    }
    return formatPlaceholders(kDamagedFileFallback, std::vector<std::string>{damaged.string(), keptCopy.string()});
}

std::string damagedBookmarkSourceNotice(const std::filesystem::path& sealedFile) {
    return formatPlaceholders(kDamagedBookmarkSource, std::vector<std::string>{sealedFile.string()});
}

}  // namespace tavrin
