/*
 * Turns a view state into nested QVariantMaps and lists whose string keys QML looks up.
 * panelPresentationMap works out the layout, the mode's colours and the banner target, calls a
 * small builder for each nested part, then lets addOverlayPresentation write its own keys into the
 * same map. The builders ask the presenters which text, symbol or flag fits the state and localise
 * the answer here. Nothing is kept from one call to the next: the map is built anew from the
 * arguments.
 */
#include "panel/PanelPresentationMap.h"

#include "core/i18n/AppLocalization.h"
#include "core/i18n/PlaceholderFormat.h"
#include "panel/BannerFocus.h"
#include "panel/ContentLayout.h"
#include "panel/DiagnosisCard.h"
#include "panel/EmptyState.h"
#include "panel/FooterContent.h"
#include "panel/HeaderPresentation.h"
#include "panel/IconImageProvider.h"
#include "panel/PaletteColors.h"
#include "panel/PanelPresentationMap_p.h"
#include "panel/ResultTypeTab.h"
#include "sources/calculator/CalculationLanguage.h"

#include <QStringList>
#include <QVariantList>

namespace tavrin {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// Looks the format up first and fills it second, because the sentence with its placeholder is the
// key of the translation: "已理解：%@" is localised as it stands, then the expression takes the place
// of "%@". Arguments go in as passed, so a caller localises those that need it.
std::string filled(const AppLocalization& l10n, const std::string& format, std::vector<std::string> arguments) {
    return formatPlaceholders(l10n.localized(format), arguments);
}

QVariantList modeTabs(const PanelViewState& state, const AppLocalization& l10n) {
    QVariantList tabs;
    // A tab's number is its place in allSearchModes plus one, so the first tab's tooltip is filled
    // with 1; reordering that array renumbers the tooltips.
    for (std::size_t i = 0; i < allSearchModes.size(); ++i) {
        const SearchMode mode = allSearchModes[i];
        const ModeTabText text = modeTabText(mode);
        const bool selected = mode == state.mode;
        const std::string title = l10n.localized(text.title);
        tabs.append(QVariantMap{
            {"title", q(title)},
            {"selected", selected},
            {"tint", q(modeTint(mode).hexName())},
            {"symbol", IconImageProvider::symbolSource(text.symbol, selected ? "#ffffff" : "#7a7a80")},
            {"tooltip", q(filled(l10n, modeTabTooltipFormat, {numberText(i + 1), title}))},
        });
    }
    return tabs;
}

QVariantList resultTabs(const PanelViewState& state, const AppLocalization& l10n) {
    QVariantList tabs;
    for (const ResultTypeTab& tab : resultTypeTabs(state)) {
        const std::string title = l10n.localized(tab.title);
        // The two formats take different arguments: with results, the title and then the shortcut
        // number; without, the title alone.
        const std::string tooltip = tab.hasResults ? filled(l10n, tab.tooltipFormat, {title, numberText(tab.shortcutNumber)})
                                                   : filled(l10n, tab.tooltipFormat, {title});
        tabs.append(QVariantMap{{"title", q(title)}, {"selected", tab.isSelected}, {"hasResults", tab.hasResults},
                                {"enabled", tab.isEnabled}, {"tooltip", q(tooltip)}});
    }
    return tabs;
}

QStringList stripNames(const ContentLayout& layout) {
    // Indexed by the enumerator's number, so the order must be that of ContentStrip: a strip with
    // value 2 gets "interpretation". An enumerator added or moved there needs the same change
    // here, since the lookup does not check the index. The table of main regions below follows the
    // same rule.
    static const char* names[] = {"webEngine", "resultTypeBar", "interpretation", "feedback", "notice", "intentPlan",
                                  "cloudUnderstanding"};
    QStringList out;
    for (ContentStrip strip : layout.strips) out.append(names[static_cast<int>(strip)]);
    return out;
}

QString mainRegionName(MainRegion region) {
    static const char* names[] = {"conversation", "calculation", "calculationError", "diagnosticReport",
                                  "results",      "emptyState",  "searchingStatus",  "blank"};
    return names[static_cast<int>(region)];
}

QVariantMap emptyStateMap(const PanelViewState& state, const AppLocalization& l10n, const QString& tertiary) {
    const EmptyState empty = emptyState(state);
    std::string hint = l10n.localized(empty.hint);
    // The argument is a translatable text too, so it is localised by itself before it goes into
    // the hint; filling the hint before its own lookup would give a sentence that is no
    // translation key.
    if (empty.hintArgument) hint = formatPlaceholders(hint, std::vector{l10n.localized(*empty.hintArgument)});
    return {{"symbol", IconImageProvider::symbolSource(empty.symbol, tertiary)},
            {"title", q(l10n.localized(empty.title))},
            {"hint", q(hint)},
            {"offersDiagnosis", empty.offersDiagnosis},
            {"diagnosisTitle", q(l10n.localized("检查为什么搜不到"))},
            {"searching", q(l10n.localized(searchingStatusText(state)))}};
}

QVariantMap footerMap(const PanelViewState& state, const AppLocalization& l10n) {
    const FooterContent footer = footerContent(state);
    QStringList hints;
    for (const std::string& hint : footer.keyHints) hints.append(q(l10n.localized(hint)));
    // A key that is not in use opens nothing: the footer says why instead
    // of promising it.
    const HotKeyHintFormats hint = hotKeyHintFormats(state);
    // An empty stopTitle stays empty without a lookup, and stopKind is "" unless the footer stops
    // an AI answer ("ai") or the cloud understanding ("cloud"), so QML compares words rather than
    // enum numbers.
    return {{"hotKey", q(filled(l10n, hint.full, {state.hotKeyText}))},
            {"compactHotKey", q(filled(l10n, hint.compact, {state.hotKeyText}))},
            {"compactInstruction", q(l10n.localized(compactInstruction))},
            {"stopTitle", q(footer.stopTitle.empty() ? std::string() : l10n.localized(footer.stopTitle))},
            {"stopKind", footer.stop == FooterStop::aiAnswer ? "ai" : footer.stop == FooterStop::cloudUnderstanding ? "cloud" : ""},
            {"keyHints", hints},
            {"close", q(l10n.localized(footer.closeHint))}};
}

// Returns an empty map when there is neither a calculation nor an error. The keys of the two cases
// differ, so a state holding both yields both sets.
QVariantMap calculationMap(const PanelViewState& state, const AppLocalization& l10n) {
    QVariantMap out;
    if (state.calculation) {
        // The line in the interface's language, as Return copies it.
        const CalculationPresentation c = localizedCalculation(*state.calculation, l10n);
        const bool local = c.origin == CalculationPresentationOrigin::local;
        // This assignment replaces the whole map, so it has to stay ahead of the error inserts
        // below. As an example, expression "2+3", symbol "=" and result "5" make the accessible
        // name "计算结果，2+3，= 5" in Chinese.
        out = {{"origin", q(l10n.localized(local ? "本机计算 · 不联网" : "联网 AI 理解 · 本机计算"))},
               {"understood", q(filled(l10n, "已理解：%@", {c.expression}))},
               {"relation", q(c.relationSymbol)},
               {"result", q(c.result)},
               {"copy", q(l10n.localized("复制结果"))},
               {"copySymbol", IconImageProvider::symbolSource("doc.on.doc", "#ffffff")},
               {"tint", q(modeTint(SearchMode::local).hexName())},
               {"accessibleName", q(filled(l10n, "计算结果，%@，%@ %@", {c.expression, c.relationSymbol, c.result}))}};
    }
    if (state.calculationError) {
        out.insert("errorTitle", q(l10n.localized("这个算式暂时无法计算")));
        out.insert("error", q(l10n.localizedComposite(*state.calculationError)));
        out.insert("errorHint", q(l10n.localized(
                                    "显式使用“计算”“算一下”或“=”后，岚衡会留在计算路径，不会把失败的算式改成文件搜索。")));
    }
    return out;
}

QVariantMap diagnosisMap(const PanelViewState& state, const AppLocalization& l10n, const QString& tint,
                         const QString& secondary) {
    // Without a report the map is empty, so its keys are undefined in QML rather than blank
    // strings.
    if (!state.diagnosticReport) return {};
    const SearchDiagnosticReport& report = *state.diagnosticReport;
    QStringList paths;
    for (const std::string& path : report.samplePaths) paths.append(q(path));  // as stored, never localised
    QVariantList actions;
    // The report's cause alone decides which actions are offered and in what order. Each goes out
    // as the number of its enumerator, because QML is given plain values only.
    for (const DiagnosticActionLabel& label : diagnosisActions(report.cause)) {
        actions.append(QVariantMap{{"title", q(l10n.localized(label.title))},
                                   {"symbol", IconImageProvider::symbolSource(label.symbol, secondary)},
                                   {"action", static_cast<int>(label.action)}});
    }
    return {{"symbol", IconImageProvider::symbolSource(diagnosisSymbol(report.cause), tint)},
            {"title", q(l10n.localizedComposite(report.title))},
            {"detail", q(l10n.localizedComposite(report.detail))},
            {"samplePaths", paths},
            {"suggestion", q(l10n.localizedComposite(report.suggestion))},
            {"suggestionSymbol", IconImageProvider::symbolSource("arrow.right.circle", secondary)},
            {"actions", actions},
            {"back", q(l10n.localized("返回搜索结果"))}};
}

// The feedback line's actions when bookmarks could not be read.
QVariantMap bookmarkReadActionsMap(const PanelViewState& state, const AppLocalization& l10n) {
    // Without a problem the map holds `shown` alone; the titles exist only beside a true `shown`.
    if (!state.bookmarkReadProblem) return {{"shown", false}};
    // Each kind but `damaged` is taken as a matter of the keyring, so a kind added to the enum
    // gets the keyring help text unless it is excluded here too.
    const bool asksKeyring = *state.bookmarkReadProblem != BrowserBookmarkReadProblem::Kind::damaged;
    return {{"shown", true},
            {"retry", q(l10n.localized("重新读取"))},
            {"retryHelp", q(l10n.localized(asksKeyring ? "先关闭面板，再请系统密钥环解锁并读取书签"
                                                       : "从本机保存的书签索引再读取一次"))},
            {"settings", q(l10n.localized("打开“网页”设置"))}};
}

}  // namespace

QVariantMap panelPresentationMap(const PanelViewState& state, const AppLocalization& l10n, bool dark) {
    const ContentLayout layout = contentLayout(state);
    const QString tint = q(modeTint(state.mode).hexName());
    const QString tertiary = q(paletteTertiaryTextColor(dark).hexName());
    const ModeTabText header = modeTabText(state.mode);
    const auto banner = bannerFocusTarget(state);
    // Absent optional texts become empty strings, so these keys are present whatever the state.
    // For the notice the live text wins and the reserved one is the fallback: with `notice` unset
    // and `reservedNotice` set, "notice" carries the old text and "noticeReserved" is true; with
    // both set, it is false.
    QVariantMap map{
        {"expanded", state.isPanelExpanded()},
        {"query", q(state.query)},
        {"placeholder", q(l10n.localized(header.placeholder))},
        {"modeTabs", modeTabs(state, l10n)},
        {"tint", tint},
        {"background", q(paletteBackgroundColor(dark).hexName())},
        {"secondary", q(paletteSecondaryTextColor(dark).hexName())},
        {"tertiary", tertiary},
        {"primary", dark ? "#ffffff" : "#000000"},
        {"strips", stripNames(layout)},
        {"mainRegion", mainRegionName(layout.main)},
        {"resultTabs", resultTabs(state, l10n)},
        {"feedback", q(state.localSearchFeedback ? l10n.localizedComposite(*state.localSearchFeedback) : "")},
        {"bookmarkActions", bookmarkReadActionsMap(state, l10n)},
        {"notice", q(state.notice           ? l10n.localizedComposite(*state.notice)
                     : state.reservedNotice ? l10n.localizedComposite(*state.reservedNotice)
                                            : "")},
        // The notice left: its strip keeps its height and draws nothing.
        {"noticeReserved", !state.notice && state.reservedNotice.has_value()},
        {"infoSymbol", IconImageProvider::symbolSource("info.circle.fill", tint)},
        {"emptyState", emptyStateMap(state, l10n, tertiary)},
        {"footer", footerMap(state, l10n)},
        {"calculation", calculationMap(state, l10n)},
        {"diagnosis", diagnosisMap(state, l10n, tint, q(paletteSecondaryTextColor(dark).hexName()))},
        {"selectedIndex", state.selectedIndex},
        {"bannerTarget", banner ? q(std::string(toString(*banner))) : QString()},
        {"suggestionHead", q(l10n.localized("你可能想找"))},
        {"suggestionDetail", q(l10n.localized("本机名称纠错或功能相关"))},
        {"suggestionSymbol", IconImageProvider::symbolSource("wand.and.stars", tertiary)},
        {"pinSymbol", IconImageProvider::symbolSource("pin.fill", tint)},
        {"screenshotTooltip", q(l10n.localized(screenshotTooltip))},
        {"screenshotSymbol", IconImageProvider::symbolSource("camera.viewfinder", tertiary)},
        {"settingsTooltip", q(l10n.localized(settingsTooltip))},
        {"settingsSymbol", IconImageProvider::symbolSource("gearshape", tertiary)},
        {"accessibleName", q(l10n.localized("岚衡搜索"))},
    };
    // Works in place on the map filled above. A QVariantMap keeps one value per key, so a key
    // chosen there must not repeat one used here.
    panel_detail::addOverlayPresentation(map, state, l10n, dark);
    return map;
}

}  // namespace tavrin
