/*
 * Turns plain state into what the settings pages show: a hot key's status line, the About texts, a
 * folder row and the diagnosis area. The functions keep no state and reach no store; what they
 * need comes in as arguments. diagnosticsArea is the one that combines others: it takes the tint
 * from diagnosisTint and the symbol, actions and button labels from shared diagnosis helpers.
 * Chinese texts go out as written here, for the caller to localise.
 */
#include "settings/SettingsPages.h"

#include "panel/DiagnosisCard.h"

#include <algorithm>

namespace tavrin::settings {

namespace {

bool isBlank(std::string_view text) {
    // White space and line breaks, ASCII and the common Unicode ones.
    static constexpr std::string_view wide[] = {"\u3000", "\u00a0", "\u2028", "\u2029", "\u0085"};
    // Steps by whole characters: one byte for ASCII, the full UTF-8 length for a wide one. An
    // ideographic space followed by "a" skips three bytes, then stops at "a" and is not blank.
    // Empty text never enters the loop and counts as blank.
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            ++i;
            continue;
        }
        const auto match = std::ranges::find_if(wide, [&](std::string_view w) { return text.substr(i).starts_with(w); });
        if (match == std::end(wide)) return false;
        i += match->size();
    }
    return true;
}

}  // namespace

std::optional<StatusLine> hotKeyStatusLine(const std::optional<std::string>& status, bool hasRegistrationError,
                                           bool isPaletteKey) {
    // An empty sentence counts as none, and the error flag then has no effect on the result.
    if (status && !status->empty()) return StatusLine{*status, hasRegistrationError ? "red" : "green", true};
    if (!isPaletteKey) return std::nullopt;
    return StatusLine{"点击快捷键框，再按下新组合。若发生冲突，原快捷键会继续有效。", "secondary", false};
}

std::vector<AboutNote> aboutNotes() {
    return {
        {"arrow.triangle.2.circlepath", "更新",
         "当前测试版不会自动检查更新；新版本会通过官方发布渠道提供，请下载完整版本后手动替换。"},
        {"shippingbox", "第三方组件", "岚衡使用下列开源组件，各自遵循其许可证："},
        {"envelope", "反馈与支持", std::string(kFeedbackEmailAddress)},
        {"globe", "产品主页", std::string(kProductWebsiteAddress)},
        {"hand.raised", "数据与隐私", "查询和文件内容不上传；API Key 只存在本机的系统密钥环。详细边界见「隐私」页。"},
    };
}

std::vector<std::string> aboutPromises() {
    return {"本机与内容查询只在设备上处理", "不默认启用遥测",
            "只在你要求时读取：截图时读屏幕，分享入口读选中文字，命令模式读菜单", "API Key 只存入系统密钥环"};
}

std::vector<ThirdPartyComponent> thirdPartyComponents() {
    return {
        {"Qt 6", "LGPL-3.0"},        {"ICU", "Unicode-3.0"},       {"OpenSSL 3", "Apache-2.0"},
        {"libcurl", "curl"},         {"nlohmann/json", "MIT"},     {"libplist", "LGPL-2.1-or-later"},
        {"libsecret", "LGPL-2.1-or-later"}, {"GLib", "LGPL-2.1-or-later"}, {"libxcb", "MIT"},
    };
}

std::string aboutCopyText(std::string_view version, std::string_view build) {
    return "Lomantis 岚衡 " + std::string(version) + " (" + std::string(build) + ") · Linux";
}

FolderRow folderRow(std::string id, std::string_view fallbackPath, bool excluded, bool needsReauthorization) {
    // "/home/docs/" is trimmed to "/home/docs" and named "docs", while the row's path keeps its
    // slash. For "/" the size test keeps the one character, the part after the slash is empty, and
    // the name falls back to "/".
    std::string_view trimmed = fallbackPath;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    const auto slash = trimmed.rfind('/');
    std::string name(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
    if (name.empty()) name = std::string(trimmed);
    return {std::move(id), std::move(name), std::string(fallbackPath), excluded, !excluded && needsReauthorization};
}

std::string diagnosisTint(SearchDiagnosticCause cause) {
    switch (cause) {
    case SearchDiagnosticCause::available: return "green";
    case SearchDiagnosticCause::permission: return "red";
    case SearchDiagnosticCause::notFound: return "secondary";
    // A cause added to the enum later lands here, in orange, without a compiler warning.
    default: return "orange";
    }
}

DiagnosticsArea diagnosticsArea(bool isDiagnosing, const std::optional<SearchDiagnosticReport>& report,
                                bool isWaitingForFolderAccess, const std::optional<std::string>& target) {
    DiagnosticsArea area;
    // A running check wins over an older report, so the area shows either progress or a result.
    if (isDiagnosing) {
        area.kind = DiagnosticsArea::Kind::progress;
        area.target = target;
        return area;
    }
    if (!report) return area;
    area.kind = DiagnosticsArea::Kind::result;
    area.report = report;
    area.symbol = diagnosisSymbol(report->cause);
    area.tint = diagnosisTint(report->cause);
    for (DiagnosticSafeAction action : diagnosticSafeActions(report->cause)) {
        const DiagnosticActionLabel label = diagnosisActionLabel(action);
        area.actions.push_back({action, label.title, label.symbol});
    }
    area.showsWaitingLine = isWaitingForFolderAccess;
    return area;
}

bool canStartNameCheck(std::string_view nameInput) { return !isBlank(nameInput); }

}  // namespace tavrin::settings
