// The banners, the two layers over the palette, the confirmation of AI
// context, the AI conversation and the web engine control, as plain values
// for the QML views: every text localised, every colour and symbol decided.

#include "panel/PanelPresentationMap_p.h"

#include "core/i18n/AppLocalization.h"
#include "core/i18n/PlaceholderFormat.h"
#include "panel/AIContextConfirmation.h"
#include "panel/AIConversationPresentation.h"
#include "panel/FileDateText.h"
#include "panel/FileDetailsCard.h"
#include "panel/IconImageProvider.h"
#include "panel/AnswerMarkdown.h"
#include "panel/IntentPlanBanner.h"
#include "panel/PaletteColors.h"
#include "panel/ResultActionsMenu.h"
#include "panel/UnderstandingBanners.h"
#include "panel/WebEngineMenu.h"

#include <QLocale>
#include <QVariantList>

#include <chrono>
#include <unordered_map>

namespace tavrin::panel_detail {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }
QString hex(const PaletteColor& color) { return q(color.hexName()); }

// The colours of one map, worked out once and shared by its builders. `mode` is the tint of the
// current mode, while `local`, `ai` and `web` stay the same whatever the mode. `link` is a
// std::string because it goes to the answer renderer and into its key, not straight to a view.
struct Colors {
    QString primary, secondary, tertiary, orange, red, green, local, ai, web, mode;
    std::string link;
};

Colors colors(SearchMode mode, bool dark) {
    // Filled by position: the ten QStrings in the order they are declared, then `link`. Reordering
    // the fields without reordering this list would swap colours with no error, since the types
    // still fit.
    return {dark ? "#ffffff" : "#000000",         hex(paletteSecondaryTextColor(dark)), hex(paletteTertiaryTextColor(dark)),
            hex(paletteOrangeColor(dark)),         hex(paletteRedColor(dark)),          hex(paletteGreenColor(dark)),
            hex(modeTint(SearchMode::local)),     hex(modeTint(SearchMode::ai)),       hex(modeTint(SearchMode::web)),
            hex(modeTint(mode)),                   paletteLinkColor(dark).hexName()};
}

QString toneColor(TextTone tone, const Colors& c) {
    switch (tone) {
    case TextTone::secondary: return c.secondary;
    case TextTone::orange: return c.orange;
    case TextTone::red: return c.red;
    case TextTone::green: return c.green;
    case TextTone::aiTint: return c.ai;
    }
    // Reached only by a value outside the listed tones. With no default case above, a compiler
    // that checks enum switches can report a tone that was added and not handled.
    return c.secondary;
}

QString symbol(const std::string& name, const QString& color) { return IconImageProvider::symbolSource(name, color); }

QVariantMap interpretationBannerMap(const PanelViewState& state, const AppLocalization& l10n, const Colors& c) {
    // The titles and help texts are filled even when their offer is false; the two `offers` flags
    // tell a view which of them to show. The map does not say whether the banner itself is
    // visible.
    const InterpretationBanner banner = interpretationBanner(state);
    return {{"symbol", symbol("line.3.horizontal.decrease.circle.fill", c.local)},
            {"sentence", localisedText(banner.sentence, l10n)},
            {"offersOriginal", banner.offersOriginalSearch},
            {"originalTitle", q(l10n.localized("按原文搜索"))},
            {"originalHelp", q(l10n.localized(originalSearchHelp))},
            {"offersAccessibility", banner.offersAccessibilitySettings},
            {"accessibilityTitle", q(l10n.localized("打开辅助功能设置"))},
            {"tint", c.local}};
}

// The words under "trailing" are what readers of the map compare against, so changing one here
// means changing it there too.
QString trailingName(CloudTrailingControl control) {
    switch (control) {
    case CloudTrailingControl::request: return "request";
    case CloudTrailingControl::stop: return "stop";
    case CloudTrailingControl::appliedLabel: return "applied";
    case CloudTrailingControl::notAppliedLabel: return "notApplied";
    }
    return "request";
}

QVariantMap cloudBannerMap(const PanelViewState& state, const AppLocalization& l10n, const Colors& c) {
    const CloudUnderstandingBanner banner = cloudUnderstandingBanner(state);
    // The texts and symbols of all the trailing forms are filled at once, and "trailing" names the
    // one that applies. A change of state then changes values but not the set of keys.
    // "statusColor" follows the banner's tone, while "tint" stays the AI colour.
    return {{"symbol", symbol("network", c.ai)},
            {"title", localisedText(banner.title, l10n)},
            {"trailing", trailingName(banner.trailing)},
            {"requestTitle", q(l10n.localized(banner.requestTitle))},
            {"requestEnabled", banner.requestEnabled},
            {"requestHelp", q(l10n.localized(cloudRequestHelp))},
            {"stopTitle", q(l10n.localized("停止"))},
            {"appliedTitle", q(l10n.localized("已应用"))},
            {"appliedSymbol", symbol("checkmark.shield.fill", c.green)},
            {"notAppliedTitle", q(l10n.localized("未采用"))},
            {"notAppliedSymbol", symbol("exclamationmark.shield.fill", c.orange)},
            {"green", c.green},
            {"orange", c.orange},
            {"status", localisedText(banner.status, l10n)},
            {"statusColor", toneColor(banner.statusTone, c)},
            {"tint", c.ai}};
}

// "kind" names the command and "focus" the control as a focus target; they are fixed words that do
// not change with the language, unlike "title".
QVariantMap intentControlMap(IntentPlanControl control, const AppLocalization& l10n) {
    switch (control) {
    case IntentPlanControl::execute: return {{"kind", "execute"}, {"focus", "intentExecute"}, {"title", q(l10n.localized("执行"))}};
    case IntentPlanControl::original:
        return {{"kind", "original"}, {"focus", "intentOriginal"}, {"title", q(l10n.localized("按原文搜索"))}};
    case IntentPlanControl::close: return {{"kind", "close"}, {"focus", "intentClose"}, {"title", q(l10n.localized("关闭"))}};
    case IntentPlanControl::stop: return {{"kind", "stop"}, {"focus", "intentStop"}, {"title", q(l10n.localized("停止"))}};
    }
    return {};
}

QVariantMap intentBannerMap(const PanelViewState& state, const AppLocalization& l10n, const Colors& c) {
    const IntentPlanBanner banner = intentPlanBanner(state);
    QVariantList controls;
    // Keeps the banner's order. While a plan is resolved and may run, the list is execute,
    // original, close.
    for (IntentPlanControl control : banner.controls) controls.append(intentControlMap(control, l10n));
    return {{"symbol", symbol("sparkles", c.ai)},
            {"title", q(l10n.localized("自然语言计划预览"))},
            {"controls", controls},
            {"status", localisedText(banner.status, l10n)},
            {"statusColor", toneColor(banner.statusTone, c)},
            {"tint", c.ai}};
}

QVariantMap actionsMenuMap(const PanelViewState& state, const AppLocalization& l10n, const Colors& c) {
    const SearchResultItem* row = state.selectedResult();
    // The flag alone is not enough: the selection can be empty while the list is marked as open. A
    // hidden menu has no key but "shown", so that must be read first. `row` is dereferenced only
    // below this line.
    if (!state.isShowingActions || !row) return {{"shown", false}};
    const ResultActionsHeader header = resultActionsHeader(*row);
    QVariantList entries;
    const auto list = resultActionEntries(*row, {.sendsToAI = state.selectedResultSendsToAI,
                                                 .offersAliasEditing = state.offersAliasEditing});
    for (const ResultActionEntry& entry : list) {
        // The action goes out twice, as the enum's number and as its name. The number depends on
        // the order of the enumerators, so both sides must use the same enum.
        entries.append(QVariantMap{{"action", static_cast<int>(entry.action)},
                                   {"name", q(std::string(toString(entry.action)))},
                                   {"title", q(l10n.localized(entry.title))},
                                   {"symbol", symbol(entry.symbol, c.secondary)},
                                   {"shortcut", q(entry.shortcut)}});
    }
    // The row's title is translated only when the header asks for it; otherwise it goes out as
    // stored, so a name that happens to equal a translatable text is not changed.
    return {{"shown", true},
            {"symbol", symbol(header.symbol, c.mode)},
            {"title", q(header.localisesTitle ? l10n.localizedComposite(row->title) : row->title)},
            {"entries", entries},
            {"accessibleName", q(l10n.localized("结果操作"))}};
}

QString factValue(FileDetailsFact fact, const FileDetails& details, const AppLocalization& l10n) {
    // Size and the two dates are dereferenced without a test, so a caller may ask only for facts
    // whose value `details` holds. `fileDetailsMap` asks just for those that `fileDetailsCard`
    // lists, which makes that list the place where the condition is kept.
    switch (fact) {
    case FileDetailsFact::type: return q(fileDetailsTypeText(details, l10n));
    case FileDetailsFact::size: return fileSizeText(*details.byteSize, l10n.resolvedLocale());
    case FileDetailsFact::created: return fileDateText(*details.creationDate, l10n.resolvedLocale());
    case FileDetailsFact::modified: return fileDateText(*details.modificationDate, l10n.resolvedLocale());
    case FileDetailsFact::reason: return q(l10n.localizedComposite(details.matchReason));
    }
    return {};
}

QVariantMap fileDetailsMap(const PanelViewState& state, const AppLocalization& l10n, const Colors& c) {
    // As with the action list, a closed card has "shown" and nothing else.
    if (!state.fileDetails) return {{"shown", false}};
    const FileDetails& details = *state.fileDetails;
    const FileDetailsCard card = fileDetailsCard(details);
    QVariantList facts;
    for (FileDetailsFact fact : card.facts) {
        facts.append(QVariantMap{{"label", q(l10n.localized(fileDetailsFactLabel(fact)))},
                                 {"value", factValue(fact, details, l10n)}});
    }
    // Name and path go out as stored. In the accessible name the sentence is translated first and
    // the file's name put in afterwards: the translation is looked up by the text with "%@" still
    // in it, and the name itself is never translated.
    return {{"shown", true},
            {"symbol", symbol(card.symbol, c.local)},
            {"name", q(details.name)},
            {"type", q(fileDetailsTypeText(details, l10n))},
            {"facts", facts},
            {"pathLabel", q(l10n.localized("完整路径"))},
            {"path", q(card.path)},
            {"offersOpenWith", card.offersOpenWith},
            {"close", q(l10n.localized("关闭"))},
            {"openWith", q(l10n.localized("打开方式…"))},
            {"open", q(l10n.localized("打开"))},
            {"accessibleName", q(formatPlaceholders(l10n.localized("文件详情：%@"), std::vector{details.name}))}};
}

// One renderer per answer and link colour (which follows the appearance):
// while an answer streams, each update parses only its newest blocks; once
// it has ended it is rendered whole, and then comes back unchanged from its
// renderer.
const std::string& renderedAnswer(const Uuid& id, const std::string& content, const std::string& linkColor,
                                  bool arriving) {
    // Lives as long as the program and has no lock, so calls must stay on one thread. Its
    // renderers carry their progress from one update of the map to the next.
    static std::unordered_map<std::string, AnswerMarkdownRenderer> renderers;
    constexpr std::size_t capacity = 256;
    // The colour is part of the key because it is written into the rendered links. A message seen
    // in both the light and the dark appearance therefore takes two of the 256 places.
    std::string key = id.toString() + linkColor;
    auto found = renderers.find(key);
    if (found == renderers.end()) {
        // Empties the whole map instead of choosing one renderer to drop; answers still on show
        // are parsed again the next time they are asked for. This happens before the new entry
        // goes in, so the one about to be used is kept.
        if (renderers.size() >= capacity) renderers.clear();
        found = renderers.emplace(std::move(key), AnswerMarkdownRenderer(linkColor)).first;
    }
    // Returned by reference to avoid a copy. `conversationMap` turns it into a QString at once,
    // before another call can change or clear the renderers.
    return arriving ? found->second.render(content) : found->second.renderFinished(content);
}

QString alignmentName(BubbleAlignment alignment) {
    switch (alignment) {
    case BubbleAlignment::leading: return "leading";
    case BubbleAlignment::trailing: return "trailing";
    case BubbleAlignment::centred: return "centred";
    }
    return "centred";
}

// Filled in every mode (the conversation view outlives the switch out of AI
// mode by a moment); its messages only in AI mode.
QVariantMap conversationMap(const PanelViewState& state, const AppLocalization& l10n, const Colors& c) {
    const bool shown = state.mode == SearchMode::ai;
    const AITargetView& target = state.aiTarget;
    const AIConversationHeader header = aiConversationHeader(target);
    const AIConversationEmptyState empty = aiConversationEmptyState(target);
    const QString readinessColor = toneColor(header.readinessTone, c);
    QVariantList messages;
    // Gives `listed` something lasting to refer to outside AI mode.
    static const std::vector<AIChatMessage> none;
    const bool answerArriving =
        state.aiStreamPhase == AIStreamPhase::connecting || state.aiStreamPhase == AIStreamPhase::streaming;
    const std::vector<AIChatMessage>& listed = shown ? state.aiMessages : none;
    for (const AIChatMessage& message : listed) {
        const AIMessageBubble bubble = aiMessageBubble(message);
        // Compares addresses, so the loop variable must stay a reference; with a copy, no message
        // would count as arriving. With three messages while streaming, the first two are rendered
        // as finished and the third as still growing. `back()` is safe here because the loop body
        // runs only for a list that is not empty.
        const bool arriving = answerArriving && &message == &listed.back();
        // A connecting bubble gets no HTML and takes no renderer. User messages go through the
        // same renderer as answers. "raw" carries the content as it was written, next to the
        // rendered form.
        messages.append(QVariantMap{{"id", q(message.id.toString())},
                                    {"html", bubble.isConnecting ? QString()
                                                                 : q(renderedAnswer(message.id, message.content, c.link, arriving))},
                                    {"raw", q(message.content)},
                                    {"alignment", alignmentName(bubble.alignment)},
                                    {"isUser", bubble.isUser},
                                    {"connecting", bubble.isConnecting},
                                    {"accessibleLabel", q(l10n.localized(bubble.accessibleLabel))}});
    }
    const bool failed = state.aiStreamPhase == AIStreamPhase::failed;
    // "empty" and "messageCount" follow the messages listed here, so outside AI mode they say
    // empty and 0 even when the state still holds a conversation. The failure text is given only
    // in the failed phase, so a message left in the state from before does not show up.
    return {{"headerSymbol", symbol(header.symbol, c.secondary)},
            {"profileName", q(target.profileName)},
            {"providerLabel", q(l10n.localized(aiProviderLabel(target.provider)))},
            {"model", q(target.model)},
            {"readiness", q(l10n.localized(header.readiness))},
            {"readinessSymbol", symbol(header.readinessSymbol, readinessColor)},
            {"readinessColor", readinessColor},
            {"empty", messages.empty()},
            {"emptySymbol", symbol("sparkles", c.ai)},
            {"headline", q(l10n.localized(empty.headline))},
            {"detail", localisedText(empty.detail, l10n)},
            {"offersFileChoice", empty.offersFileChoice},
            {"fileChoiceTitle", q(l10n.localized("选择文本文件…"))},
            {"fileChoiceSymbol", symbol("doc.text", c.primary)},
            {"settingsTitle", q(l10n.localized("打开 AI 设置"))},
            {"messageCount", static_cast<int>(messages.size())},
            {"messages", messages},
            {"connectingText", q(l10n.localized("正在连接模型服务…"))},
            {"failure", failed ? q(l10n.localizedComposite(state.aiFailureMessage)) : QString()},
            {"failureSymbol", symbol("exclamationmark.triangle.fill", c.red)},
            {"red", c.red},
            {"offersCopy", offersAnswerCopy(state)},
            {"copyTitle", q(l10n.localized("复制回答"))},
            {"copySymbol", symbol("doc.on.doc", c.secondary)},
            {"tint", c.ai}};
}

QVariantMap confirmationMap(const PanelViewState& state, const AppLocalization& l10n, const Colors& c) {
    // Nothing waiting for confirmation means a map with "shown" alone.
    if (!state.pendingAIContext) return {{"shown", false}};
    const PendingAIContext& pending = *state.pendingAIContext;
    // The sheet is told whether the target has a usable credential; this function only translates
    // and colours what the sheet decides.
    const AIContextConfirmation sheet = aiContextConfirmation(pending, state.aiTarget.hasUsableCredential);
    QVariantList actions;
    for (std::size_t i = 0; i < sheet.quickActions.size(); ++i) {
        // Here the number is the position in `quickActions`, not an enum value as in the action
        // list. Reordering that list changes what each number means to whoever receives it.
        actions.append(QVariantMap{{"action", static_cast<int>(i)},
                                   {"title", q(l10n.localized(sheet.quickActions[i].title))},
                                   {"symbol", symbol(sheet.quickActions[i].symbol, c.ai)}});
    }
    const QString destinationColor = toneColor(sheet.destinationTone, c);
    // "preview" is the pending text in full and untranslated, so what is shown is the text held in
    // the state. In "target" only the provider's label is translated, not the profile's name. A
    // missing notice becomes an empty string, which keeps the key present. "id" tells which
    // pending context the sheet stands for.
    return {{"shown", true},
            {"id", q(pending.id.toString())},
            {"symbol", symbol("hand.raised.fill", c.ai)},
            {"headline", q(l10n.localized("确认发送给 AI"))},
            {"source", localisedText(sheet.source, l10n)},
            {"scopeLabel", q(l10n.localized("发送范围"))},
            {"scope", localisedText(sheet.sendScope, l10n)},
            {"targetLabel", q(l10n.localized("目标配置"))},
            {"target", q(sheet.targetProfileName + " · " + l10n.localized(sheet.targetProviderLabel))},
            {"modelLabel", q(l10n.localized("模型"))},
            {"model", q(sheet.targetModel)},
            {"notice", sheet.notice ? q(l10n.localizedComposite(*sheet.notice)) : QString()},
            {"noticeSymbol", symbol("exclamationmark.triangle.fill", c.orange)},
            {"orange", c.orange},
            {"preview", q(pending.text)},
            {"destination", q(l10n.localized(sheet.destination))},
            {"destinationSymbol", symbol(sheet.destinationSymbol, destinationColor)},
            {"destinationColor", destinationColor},
            {"cancel", q(l10n.localized("取消"))},
            {"quickActions", actions},
            {"configure", q(l10n.localized("先配置模型服务"))},
            {"tint", c.ai},
            {"accessibleName", q(l10n.localized("确认发送 AI 内容"))}};
}

// Filled in every mode: the strip that shows it lives a moment past the
// switch out of web mode, and its bindings must not meet an empty map.
QVariantMap webEngineMap(const PanelViewState& state, const AppLocalization& l10n, const Colors& c) {
    QVariantList entries;
    // Worked out once, so the visible title and the accessible name cannot differ.
    const std::string current = state.webEngine.displayTitle(l10n);
    for (const WebEngineMenuEntry& entry : webEngineMenuEntries(state.webEngine, state.builtInWebEngines,
                                                                state.customWebEngines, l10n)) {
        entries.append(QVariantMap{{"id", q(entry.id)}, {"title", q(entry.title)}, {"checked", entry.isChecked}});
    }
    // The chevron is white in both appearances, while the check mark follows the primary text
    // colour.
    return {{"label", q(l10n.localized("搜索引擎"))},
            {"labelSymbol", symbol("globe", c.secondary)},
            {"title", q(current)},
            {"chevronSymbol", symbol("chevron.down", "#ffffff")},
            {"checkSymbol", symbol("checkmark", c.primary)},
            {"tint", c.web},
            {"entries", entries},
            {"manage", q(l10n.localized(manageCustomEnginesTitle))},
            {"accessibleName",
             q(formatPlaceholders(l10n.localized(webEngineAccessibleFormat), std::vector{current}))}};
}

}  // namespace

QString localisedText(const PanelText& text, const AppLocalization& l10n) {
    // A composite is translated as a whole; its arguments, if it has any, are not looked at.
    if (text.kind == PanelText::Kind::composite) return q(l10n.localizedComposite(text.text));
    std::vector<std::string> arguments;
    for (const std::string& argument : text.arguments) {
        switch (text.argumentStyle) {
        case PanelText::Arguments::asStored: arguments.push_back(argument); break;
        case PanelText::Arguments::localized: arguments.push_back(l10n.localized(argument)); break;
        case PanelText::Arguments::segments: arguments.push_back(l10n.localizedSegments(argument)); break;
        case PanelText::Arguments::nameThenLocalized:
            // `arguments` is empty only for the first one, which stays as stored; the later ones
            // are translated. From "A" and "停止", "A" is kept and "停止" is translated.
            arguments.push_back(arguments.empty() ? argument : l10n.localized(argument));
            break;
        }
    }
    // The sentence is translated while it still holds its placeholders, since that is the form it
    // is looked up by. "已理解：%@。…" with "查找文件" thus needs two translations, one for the sentence
    // and one for the title, not one for each combination.
    return q(formatPlaceholders(l10n.localized(text.text), arguments));
}

// Adds the eight overlay maps to the caller's map, replacing what is already there under the same
// keys. Each call builds them all from `state`, hidden ones included, so a view finds a map under
// each key and reads from it whether to show itself. The colours are worked out first and shared,
// which keeps the maps in one appearance.
void addOverlayPresentation(QVariantMap& map, const PanelViewState& state, const AppLocalization& l10n, bool dark) {
    const Colors c = colors(state.mode, dark);
    map.insert("interpretationBanner", interpretationBannerMap(state, l10n, c));
    map.insert("cloudBanner", cloudBannerMap(state, l10n, c));
    map.insert("intentBanner", intentBannerMap(state, l10n, c));
    map.insert("actionsMenu", actionsMenuMap(state, l10n, c));
    map.insert("fileDetails", fileDetailsMap(state, l10n, c));
    map.insert("conversation", conversationMap(state, l10n, c));
    map.insert("confirmation", confirmationMap(state, l10n, c));
    map.insert("webEngine", webEngineMap(state, l10n, c));
}

}  // namespace tavrin::panel_detail
