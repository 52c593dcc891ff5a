// Local mode's chain of sources. Each step is a local decision (nothing
// here uses the network) and the first step that answers ends the search:
// command mode, a bookmark request, a typed path, a request to open a standard folder, a request
// to search the web with a named engine or site, a website shortcut, the
// calculator and its three commands, and finally the general local search.
// The steps that recognise a request read the text as typed; the calculator
// and the local search read the cleaned text.

#include "model/SearchAppModel.h"

#include "core/query/HalfwidthNormalized.h"
#include "core/query/QueryCleanup.h"
#include "core/time/SystemTimeZones.h"
#include "model/TextPredicates_p.h"
#include "sources/calculator/AdvancedLocalCalculator.h"
#include "sources/commands/ActionCatalog.h"
#include "sources/calculator/NaturalLanguageCalculator.h"
#include "sources/files/DirectPathTarget.h"
#include "sources/web/NaturalLanguageWebSearch.h"
#include "sources/web/WebSearchEngineStore.h"
#include "sources/web/WebsiteShortcut.h"

#include <utility>

namespace tavrin {

namespace {

constexpr std::string_view commandInterpretationWithMenus = "动作搜索：菜单命令、文本片段和带关键词的网页搜索";
constexpr std::string_view commandInterpretationWithoutMenus =
    "动作搜索：文本片段和带关键词的网页搜索；开启辅助功能后可搜索菜单命令";
constexpr std::string_view webSearchInterpretation = "已理解：按回车后用默认浏览器打开这个搜索，输入过程不联网。";
constexpr std::string_view shortcutReason = "网站快捷方式 · 输入阶段不联网";
constexpr std::string_view missingPathTitle = "找不到这个路径";
constexpr std::string_view missingPathSubtitle = "请检查路径是否完整，或确认文件仍然存在。";

// The calculator commands: the prefix (either colon) and the rest.
CalculationOutcome calculatorCommand(std::string_view normalizedQuery) {
    const std::string text = halfwidthNormalized(model_detail::trimmed(normalizedQuery));
    const auto now = std::chrono::system_clock::now();
    for (std::string_view prefix : {"换算:", "时区:", "日期:"}) {
        if (!text.starts_with(prefix)) continue;
        const std::string_view rest = std::string_view(text).substr(prefix.size());
        if (prefix == "换算:") return AdvancedLocalCalculator::convertUnits(rest);
        if (prefix == "时区:") return AdvancedLocalCalculator::convertTimeZone(rest, now);
        return AdvancedLocalCalculator::dateArithmetic(rest, now, systemTimeZoneIdentifier());
    }
    return CalculationOutcome::notCalculation();
}

}  // namespace

bool SearchAppModel::isCalculationQuery(std::string_view normalizedQuery) {
    return !NaturalLanguageCalculator::evaluate(normalizedQuery).isNotCalculation() ||
           !calculatorCommand(normalizedQuery).isNotCalculation();
}

Task<void> SearchAppModel::performLocalSearchChain(std::string normalizedQuery, std::string rawQuery, Uuid generation) {
    if (state_.searchGeneration.get() != generation) co_return;
    const bool forceOriginal = state_.forceOriginalLocalSearch.get();
    std::vector<WebsiteShortcut> shortcuts = WebsiteShortcut::builtIns();
    const auto& customShortcuts = services_.websiteShortcutStore->customShortcuts();
    shortcuts.insert(shortcuts.end(), customShortcuts.begin(), customShortcuts.end());

    // Command mode: quick links, snippets, the front application's menu
    // commands and the built-in actions, ranked by the action catalog.
    if (model_detail::trimmed(rawQuery).starts_with('>')) {
        state_.isSearching.set(false);
        const std::string command = commandText(rawQuery).value_or(std::string());
        const auto menuCommands = services_.menuCommandProvider->matchingCommands(command);
        std::vector<WebSearchEngine> engines = WebSearchEngineStore::builtInEngines();
        const auto& customEngines = services_.webSearchEngineStore->customEngines();
        engines.insert(engines.end(), customEngines.begin(), customEngines.end());
        state_.results.set(actionCatalogResults(rawQuery, shortcuts, services_.snippetStore->snippets.get(),
                                                menuCommands, engines));
        state_.localSearchInterpretation.set(localization().localized(
            services_.menuCommandProvider->accessibilityStatus() ? commandInterpretationWithMenus
                                                                 : commandInterpretationWithoutMenus));
        co_return;
    }

    // A request for one of the imported bookmarks: the library answers it
    // alone, also with nothing, and the general search is not asked.
    if (co_await answerBookmarkRequest(rawQuery, generation)) co_return;

    // A typed path: one row that opens it, or a row saying it was not found
    // (the list is never empty for a path).
    if (DirectPathTarget::looksLikePath(rawQuery)) {
        if (auto target = DirectPathTarget::resolve(rawQuery, services_.activation.homeDirectory)) {
            state_.results.set({target->searchResult()});
        } else {
            // Kept in Chinese: the panel translates information rows as it shows them.
            state_.results.set({informationResult(std::string(missingPathTitle), std::string(missingPathSubtitle))});
        }
        state_.selectedIndex.set(0);
        state_.isSearching.set(false);
        co_return;
    }

    // A request to open a standard folder ("打开下载文件夹"). A folder named
    // without an opening verb is left to the local search, which lists it
    // first among the files.
    if (!forceOriginal) {
        auto resolution = resolveStandardDirectory(rawQuery);
        if (resolution && resolution->explicitlyOpensDirectory) {
            state_.results.set({resolution->result});
            state_.localDeterministicResults.set({resolution->result});
            state_.localSearchInterpretation.set(std::move(resolution->interpretation));
            state_.canSearchOriginalLocalText.set(true);
            state_.isSearching.set(false);
            co_return;
        }
    }

    // A web search with a named engine or site.
    if (!forceOriginal) {
        std::vector<WebSearchEngine> engines = WebSearchEngineStore::builtInEngines();
        const auto& custom = services_.webSearchEngineStore->customEngines();
        engines.insert(engines.end(), custom.begin(), custom.end());
        if (auto search = NaturalLanguageWebSearch::parse(rawQuery, engines, shortcuts)) {
            state_.results.set({search->resultItem(localization())});
            state_.selectedIndex.set(0);
            state_.localSearchInterpretation.set(localization().localized(webSearchInterpretation));
            state_.canSearchOriginalLocalText.set(true);
            state_.isSearching.set(false);
            co_return;
        }
    }

    // A website shortcut, also when the text is searched as typed.
    if (const WebsiteShortcut* shortcut = WebsiteShortcut::matchingShortcut(rawQuery, shortcuts)) {
        state_.results.set({shortcut->resultItem(localization().localized(shortcutReason), localization())});
        state_.selectedIndex.set(0);
        state_.isSearching.set(false);
        co_return;
    }

    // The calculator, then its three commands.
    CalculationOutcome outcome = NaturalLanguageCalculator::evaluate(normalizedQuery);
    if (outcome.isNotCalculation()) outcome = calculatorCommand(normalizedQuery);
    if (!outcome.isNotCalculation()) {
        if (const auto* presentation = outcome.asPresentation()) {
            state_.calculation.set(*presentation);
            state_.calculationError.set(std::nullopt);
        } else {
            state_.calculation.set(std::nullopt);
            state_.calculationError.set(outcome.asMessage()->text);
        }
        state_.results.set({});
        state_.selectedIndex.set(0);
        state_.isSearching.set(false);
        co_return;
    }

    // The general local search.
    LocalNameSearchIntent intent;
    if (forceOriginal) {
        intent = LocalNameSearchIntent::plain(trimmingTrailingPunctuation(normalizedQuery).cleaned);
    } else {
        intent = LocalNameSearchIntent::parse(normalizedQuery, localSearchIntentContext());
    }
    co_await performLocalSearch(std::move(normalizedQuery), std::move(intent), generation, true, false);
}

}  // namespace tavrin
