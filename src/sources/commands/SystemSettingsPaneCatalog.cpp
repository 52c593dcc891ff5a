/*
 * Holds the fixed pane table, narrows it to the installed panes and turns either a typed query or
 * a list of semantic ids into result rows. Both paths read the list through cachedPanels(), which
 * fills cachedPanels_ on first use without a lock, so the coroutines hop onto executor_ before
 * calling it. search() cleans the query, scores the panels with scoredResult(), then sorts and
 * cuts. recommendedResults() does no matching and keeps the order of the ids it is given. Both
 * build rows with paneRow(), so for one pane they differ only in score, reason and confidence.
 */
#include "sources/commands/SystemSettingsPaneCatalog.h"

#include "core/async/Hop.h"
#include "core/query/QueryCleanup.h"
#include "core/results/ResultIdPrefix.h"
#include "core/stores/StandardResultOrder.h"
#include "core/text/Graphemes.h"
#include "core/text/Matcher.h"
#include "core/text/PreparedSearchQuery.h"
#include "core/text/SearchTextProfile.h"
#include "core/text/WhitespaceTrimming.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>

namespace tavrin {

namespace {

constexpr std::string_view paneSubtitle = "在桌面设置中打开 · 本机已安装";
constexpr std::string_view recommendedReason = "联网 AI 推荐 · 本机系统设置目录已校验";
constexpr int aliasPenalty = 20;
constexpr int rowScoreBonus = 60;
// Used as it stands for recommended rows; rowScoreBonus is not added to it.
constexpr std::int64_t recommendedScore = 1040;

// Order matters, because cleanedQuery() stops at the first phrase that fits. The bare verbs come
// last: with "打开" in front, "打开系统设置里的蓝牙" would keep "系统设置里的蓝牙" instead of "蓝牙".
constexpr std::array<std::string_view, 12> leadingQueryPhrases = {
    "打开系统设置里的", "打开系统设置中的", "进入系统设置里的", "进入系统设置中的", "打开设置里的", "打开设置中的",
    "进入设置里的",     "进入设置中的",     "打开",             "进入",             "前往",         "查看",
};
// A phrase must stand before any shorter one that it ends with. "蓝牙的设置" meets "的设置" first and
// leaves "蓝牙"; if "设置" came earlier, "蓝牙的" would remain.
constexpr std::array<std::string_view, 7> trailingQueryPhrases = {
    "这个系统设置", "这个设置", "的系统设置", "系统设置", "的设置", "设置项", "设置",
};
// Compared with text that went through lowerASCII(), so Latin entries must be written in lower
// case to match.
constexpr std::array<std::string_view, 9> genericQueryWords = {
    "设置",     "系统设置",        "偏好设置",    "系统偏好设置",      "设置项",
    "settings", "system settings", "preferences", "system preferences",
};

using ID = CloudSystemSettingID;

// Titles and aliases name what the Linux desktops call these panels; the
// panes no Linux desktop has keep their names but are never offered.
SystemSettingsPanel row(ID id, std::string title, std::vector<std::string> aliases) {
    // The string id is derived from the enum value, so `id` and `semanticID` cannot disagree
    // within a row.
    return SystemSettingsPanel{.id = std::string(toString(id)), .semanticID = id, .title = std::move(title),
                               .aliases = std::move(aliases)};
}

// Changes only the bytes A to Z. Bytes of multi-byte UTF-8 characters lie outside that range, so
// Chinese text passes through intact, whatever the locale.
std::string lowerASCII(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

std::string withoutWhitespace(std::string_view text) {
    std::string result;
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 codePoint = 0;
        // U8_NEXT moves `offset` past the sequence it read and gives a negative value for
        // malformed bytes. Those are copied unchanged rather than dropped.
        U8_NEXT(bytes, offset, length, codePoint);
        if (codePoint >= 0 && isWhitespaceOrNewline(static_cast<char32_t>(codePoint))) continue;
        result.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    }
    return result;
}

SystemSettingsPanel offeredPanel(const SystemSettingsPanel& descriptor) {
    SystemSettingsPanel panel = descriptor;
    std::vector<std::string> aliases = descriptor.aliases;
    aliases.push_back(descriptor.title + "设置");
    if (auto compact = withoutWhitespace(descriptor.title); compact != descriptor.title) aliases.push_back(compact);
    // std::unique removes only neighbouring duplicates, so the sort has to come first. The
    // resulting order also decides which of two equally scored aliases scoredResult() names.
    std::sort(aliases.begin(), aliases.end());
    aliases.erase(std::unique(aliases.begin(), aliases.end()), aliases.end());
    panel.aliases = std::move(aliases);
    return panel;
}

// The typo matcher is asked only when the regular one finds nothing, so a typo score never
// replaces a regular match.
std::optional<MatchScore> bestMatch(const PreparedSearchQuery& query, std::string_view text) {
    const SearchTextProfile profile = SearchTextProfile::forName(text);
    if (auto score = matchScore(query, profile)) return score;
    return typoMatchScore(query, profile);
}

SearchResultItem paneRow(const SystemSettingsPanel& panel, const Url& url, std::int64_t score, std::string reason,
                         SearchMatchConfidence confidence) {
    return SearchResultItem{.id = std::string(ResultIdPrefix::systemSetting) + panel.id,
                            .title = panel.title,
                            .subtitle = std::string(paneSubtitle),
                            .kind = SearchResultKind::systemSetting,
                            .reason = std::move(reason),
                            .url = url,
                            .score = score,
                            .confidence = confidence,
                            .contentModificationDate = std::nullopt,
                            .lastUsedDate = std::nullopt,
                            .isPinned = false,
                            .action = std::nullopt,
                            .actionSystemImage = std::nullopt,
                            .isActionExecutable = true,
                            .actionFailureReason = std::nullopt};
}

std::optional<SearchResultItem> scoredResult(const SystemSettingsPanel& panel, const PreparedSearchQuery& query) {
    const auto title = bestMatch(query, panel.title);
    std::optional<MatchScore> alias;
    // Points into panel.aliases and is set together with `alias`, so it is non-null whenever
    // `alias` holds a score.
    const std::string* aliasText = nullptr;
    for (const auto& candidate : panel.aliases) {
        auto score = bestMatch(query, candidate);
        // The strict comparison keeps the earlier alias when scores are equal.
        if (score && (!alias || score->value > alias->value)) {
            alias = std::move(score);
            aliasText = &candidate;
        }
    }
    if (alias) alias->value -= aliasPenalty;
    // The penalty is already taken off here, and a tie goes to the title. With a title at 900, an
    // alias at 920 drops to 900 and loses, while one at 921 drops to 901 and wins, giving a row
    // score of 961.
    const bool useAlias = alias && (!title || title->value < alias->value);
    if (!title && !useAlias) return std::nullopt;
    const auto url = SystemSettingsPaneCatalog::paneURL(panel.id);
    if (!url) return std::nullopt;
    // `title` is set in this branch: had it been empty, either an alias would have been chosen or
    // the function would have returned above.
    if (!useAlias) {
        return paneRow(panel, *url, title->value + rowScoreBonus, "系统设置" + title->reason + " · 本机",
                       title->confidence);
    }
    // The wording follows the confidence of the match: a direct hit is shown as an alias match,
    // anything else as a possible typing error.
    const std::string prefix =
        alias->confidence == SearchMatchConfidence::direct ? "设置别名匹配：" : "可能是设置名称输入错误：";
    return paneRow(panel, *url, alias->value + rowScoreBonus, prefix + *aliasText + " · 本机", alias->confidence);
}

}  // namespace

const std::vector<SystemSettingsPanel>& SystemSettingsPaneCatalog::descriptors() {
    // Built on the first call and shared afterwards, so the returned reference stays valid between
    // calls. The order of the rows carries over to cachedPanels() and panels().
    static const std::vector<SystemSettingsPanel> table = {
        row(ID::general, "通用", {"general"}),
        row(ID::wifi, "Wi\u2011Fi", {"wifi", "wi-fi", "无线网络", "无线网"}),
        row(ID::bluetooth, "蓝牙", {"bluetooth"}),
        row(ID::network, "网络", {"network", "网络连接"}),
        row(ID::vpn, "VPN", {"虚拟专用网络"}),
        row(ID::battery, "电池", {"battery", "电源", "节能"}),
        row(ID::controlCenter, "菜单栏", {"控制中心", "menu bar"}),
        row(ID::accessibility, "辅助功能", {"无障碍", "accessibility"}),
        row(ID::spotlight, "搜索", {"search", "聚焦", "文件搜索"}),
        row(ID::wallpaper, "墙纸", {"壁纸", "wallpaper"}),
        row(ID::appearance, "外观", {"appearance", "深色模式", "浅色模式"}),
        row(ID::display, "显示器", {"显示", "屏幕", "display"}),
        row(ID::desktopDock, "桌面与多任务", {"桌面", "程序坞", "dock"}),
        row(ID::siri, "语音助手", {"语音"}),
        row(ID::notifications, "通知", {"notification", "通知中心"}),
        row(ID::sound, "声音", {"sound", "音量", "音效"}),
        row(ID::focus, "专注模式", {"专注", "勿扰模式", "focus"}),
        row(ID::screenTime, "屏幕时间", {"屏幕使用时间", "screen time"}),
        row(ID::lockScreen, "锁定屏幕", {"锁屏", "lock screen"}),
        row(ID::privacySecurity, "隐私与安全性",
            {"隐私安全", "隐私", "安全性", "privacy", "麦克风权限", "摄像头权限", "录屏权限", "完全磁盘访问权限",
             "定位服务", "辅助功能权限"}),
        row(ID::touchIDPassword, "指纹与密码", {"指纹", "密码", "fingerprint"}),
        row(ID::usersGroups, "用户与群组", {"用户群组", "本机用户"}),
        row(ID::internetAccounts, "互联网账户", {"网络账户", "邮件账户", "在线账户"}),
        row(ID::keyboard, "键盘", {"keyboard", "输入法", "键盘快捷键"}),
        row(ID::mouse, "鼠标", {"mouse", "鼠标速度"}),
        row(ID::trackpad, "触控板", {"trackpad", "触摸板", "手势"}),
        row(ID::printersScanners, "打印机与扫描仪", {"打印机", "扫描仪", "printer"}),
        row(ID::softwareUpdate, "软件更新", {"系统更新", "software update"}),
        row(ID::storage, "储存空间", {"存储空间", "磁盘空间", "storage"}),
        row(ID::dateTime, "日期与时间", {"时间", "日期", "时区"}),
        row(ID::languageRegion, "语言与地区", {"语言", "地区", "区域", "language"}),
        row(ID::sharing, "共享", {"文件共享", "屏幕共享", "sharing"}),
        row(ID::airdropHandoff, "附近共享", {"近距离共享", "接力"}),
        row(ID::timeMachine, "系统备份", {"备份", "backup"}),
        row(ID::loginItems, "登录项", {"开机启动", "登录时打开", "后台项目", "自动启动"}),
        row(ID::startupDisk, "启动磁盘", {"启动盘", "startup disk"}),
        row(ID::transferReset, "传输或还原", {"还原", "重置", "抹掉所有内容"}),
        row(ID::about, "关于本机", {"系统信息", "电脑信息", "about"}),
        row(ID::appleAccount, "云账户", {"云同步"}),
        row(ID::walletApplePay, "钱包与支付", {"钱包"}),
        row(ID::gameCenter, "游戏中心", {"游戏"}),
        row(ID::deviceManagement, "设备管理", {"描述文件", "配置描述文件"}),
    };
    return table;
}

// Only stores the function; nothing is scanned here. The executor is held by reference and must
// outlive the catalog.
SystemSettingsPaneCatalog::SystemSettingsPaneCatalog(Executor& executor, InstalledPanels installedPanelIdentifiers)
    : executor_(executor), installedPanelIdentifiers_(std::move(installedPanelIdentifiers)) {}

// Empty when the combined text does not parse as a URL; the row builders then leave that pane out.
// openSystemSettingsPane() takes the same URL apart again by scheme and path, so the two must
// agree on this form.
std::optional<Url> SystemSettingsPaneCatalog::paneURL(std::string_view paneIdentifier) {
    return Url::parse(std::string(paneURLScheme) + ":" + std::string(paneIdentifier));
}

// Strips at most one leading and one trailing phrase. "打开蓝牙设置" loses "打开", then "设置", and becomes
// "蓝牙". "打开系统设置" becomes "系统设置" after the first step, which is generic, so the result is empty.
std::string SystemSettingsPaneCatalog::cleanedQuery(std::string_view query) {
    std::string text(trimmingWhitespaceAndNewlines(trimmingTrailingPunctuation(query).cleaned));
    auto characters = [](std::string_view t) { return graphemeCount(t); };
    for (std::string_view phrase : leadingQueryPhrases) {
        if (!text.starts_with(phrase)) continue;
        // Text equal to the phrase is kept: "打开" alone remains "打开" and is still searched.
        if (characters(text) > characters(phrase)) {
            text = std::string(trimmingWhitespaceAndNewlines(std::string_view(text).substr(phrase.size())));
        }
        // Leaves the loop even when nothing was removed, so no later phrase is tried.
        break;
    }
    // A text that is only a generic word before its trailing phrase goes
    // ("系统偏好设置" would otherwise leave "系统偏好").
    auto isGeneric = [](std::string_view t) {
        const std::string lowered = lowerASCII(t);
        return std::find(genericQueryWords.begin(), genericQueryWords.end(), lowered) != genericQueryWords.end();
    };
    if (isGeneric(text)) return {};
    for (std::string_view phrase : trailingQueryPhrases) {
        if (!text.ends_with(phrase)) continue;
        if (characters(text) > characters(phrase)) {
            text = std::string(
                trimmingWhitespaceAndNewlines(std::string_view(text).substr(0, text.size() - phrase.size())));
        }
        break;
    }
    // Stripping can expose a generic word that the first check did not see: "Settings 设置" is not
    // in the list as a whole, but "Settings" is what remains after the cut and the trim.
    if (isGeneric(text)) return {};
    return text;
}

const std::vector<SystemSettingsPanel>& SystemSettingsPaneCatalog::cachedPanels() {
    // Tests the optional, not the length of the list, so an empty scan result also counts as
    // loaded and is not repeated.
    if (!cachedPanels_) {
        // Without a function the set is empty and no pane is offered.
        const std::set<std::string> installed = installedPanelIdentifiers_ ? installedPanelIdentifiers_()
                                                                           : std::set<std::string>{};
        std::vector<SystemSettingsPanel> list;
        for (const auto& descriptor : descriptors()) {
            if (installed.contains(descriptor.id)) list.push_back(offeredPanel(descriptor));
        }
        cachedPanels_ = std::move(list);
    }
    return *cachedPanels_;
}

Task<std::vector<SystemSettingsPanel>> SystemSettingsPaneCatalog::panels() {
    co_await hop(executor_);
    // The caller receives its own copy, so no reference to executor-bound state leaves the
    // executor.
    co_return cachedPanels();
}

// Lets a caller pay for the scan before the first search; the answer is the number of panes
// offered.
Task<std::size_t> SystemSettingsPaneCatalog::loadPanels() {
    co_await hop(executor_);
    co_return cachedPanels().size();
}

Task<std::vector<SearchResultItem>> SystemSettingsPaneCatalog::search(std::string query, std::size_t limit) {
    co_await hop(executor_);
    const std::string cleaned = cleanedQuery(query);
    // Returns before cachedPanels(), so a query that cleans to nothing does not trigger the scan.
    if (cleaned.empty() || limit == 0) co_return std::vector<SearchResultItem>{};
    const PreparedSearchQuery prepared = PreparedSearchQuery::make(cleaned);
    std::vector<SearchResultItem> rows;
    for (const auto& panel : cachedPanels()) {
        if (auto result = scoredResult(panel, prepared)) rows.push_back(std::move(*result));
    }
    rows = sortByScoreKindAndTitle(std::move(rows));
    // Cut only after sorting, otherwise table order rather than score would decide which rows
    // survive.
    if (rows.size() > limit) rows.resize(limit);
    co_return rows;
}

Task<std::vector<SearchResultItem>> SystemSettingsPaneCatalog::recommendedResults(std::vector<CloudSystemSettingID> ids,
                                                                                 std::size_t limit) {
    co_await hop(executor_);
    std::vector<SearchResultItem> rows;
    std::set<CloudSystemSettingID> seen;
    // The reference holds for the whole loop: the list is assigned once and the loop has no
    // suspension point.
    const auto& offered = cachedPanels();
    for (const ID id : ids) {
        if (rows.size() >= limit) break;
        // Repeated and unoffered ids are skipped without using up the limit. With limit 2 and both
        // panes installed, wifi, wifi, bluetooth gives two rows.
        if (!seen.insert(id).second) continue;
        const auto panel = std::find_if(offered.begin(), offered.end(),
                                        [id](const SystemSettingsPanel& p) { return p.semanticID == id; });
        if (panel == offered.end()) continue;
        const auto url = paneURL(panel->id);
        if (!url) continue;
        rows.push_back(paneRow(*panel, *url, recommendedScore, std::string(recommendedReason),
                               SearchMatchConfidence::direct));
    }
    co_return rows;
}

}  // namespace tavrin
