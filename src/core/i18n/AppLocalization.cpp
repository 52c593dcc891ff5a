/*
 * Turns Chinese interface texts into English through table lookups and sentence patterns, and
 * keeps the language choice in step with the preferences. Public lookups first ask isEnglish,
 * which rests on resolvedLocale, and hand the text back untouched in Chinese mode. A composed text
 * is cut into pieces by the first pattern that fits and rebuilt by translate, which may send a
 * piece back through localizedComposite or localizedSegments. Fixed wording ends up in localized,
 * which falls back to the Chinese text.
 */
#include "core/i18n/AppLocalization.h"

#include "core/i18n/PlaceholderFormat.h"
#include "core/preferences/Preferences.h"


namespace tavrin {
namespace {

constexpr std::string_view languageKey = "appLanguage";
constexpr std::string_view segmentSeparator = " · ";

}  // namespace

// An empty `environment` function is replaced by the process's own reader, so resolvedLocale can
// call it without a check.
AppLocalization::AppLocalization(platform::Preferences& defaults, std::shared_ptr<const StringTable> englishTable,
                                 EnvironmentReader environment)
    : defaults_(defaults),
      english_(std::move(englishTable)),
      environment_(environment ? std::move(environment) : processEnvironment()) {
    const auto stored = defaults_.string(languageKey);
    const auto language = stored ? appLanguageFromString(*stored) : std::nullopt;
    resolvedLanguage_ = language.value_or(AppLanguage::system);
    language_.set(resolvedLanguage_);
}

void AppLocalization::setLanguage(AppLanguage language) {
    if (language == resolvedLanguage_) return;
    // Lookups follow resolvedLanguage_, not language_, so it changes first: a listener told by the
    // next line already gets texts in the new language.
    resolvedLanguage_ = language;
    language_.set(language);
    defaults_.setString(languageKey, toString(language));
}

std::string AppLocalization::resolvedLocale() const {
    switch (resolvedLanguage_) {
    case AppLanguage::zhHans: return "zh-Hans";
    case AppLanguage::en: return "en";
    case AppLanguage::system: break;
    }
    const auto preferred = preferredSystemLanguage(environment_);
    // With no preferred language in the environment the answer is "zh-Hans" too.
    return preferred && isEnglishLanguageTag(*preferred) ? "en" : "zh-Hans";
}

std::string AppLocalization::localized(std::string_view chinese) const {
    if (!isEnglish()) return std::string(chinese);
    // The local pointer shares ownership of the table, so the entry found in it stays valid until
    // it is copied.
    const auto table = english_ ? english_ : StringTable::installedEnglish();
    const std::string* english = table->find(chinese);
    return english ? *english : std::string(chinese);
}

std::string AppLocalization::localizedComposite(std::string_view text) const {
    if (!isEnglish()) return std::string(text);
    if (auto composed = composedTranslation(text)) return std::move(*composed);
    return localized(text);
}

// The first pattern that fits decides, so table order matters: "设置别名匹配：蓝牙 · 本机" must meet its own
// row before the shorter "设置别名匹配：%@", which would take "蓝牙 · 本机" as the piece.
std::optional<std::string> AppLocalization::composedTranslation(std::string_view text) const {
    for (const auto& pattern : composedMessagePatterns()) {
        auto pieces = pattern.match(text);
        if (!pieces) continue;
        // Such a row has no pieces to put back; the text itself is the table key.
        if (pattern.rule == ComposedMessagePattern::Rule::exactTexts) return localized(text);
        return translate(pattern, *pieces);
    }
    return std::nullopt;
}

std::string AppLocalization::localizedSegments(std::string_view text) const {
    if (!isEnglish()) return std::string(text);
    std::string result;
    for (;;) {
        const auto at = text.find(segmentSeparator);
        result += localizedSegment(text.substr(0, at));
        if (at == std::string_view::npos) break;
        result += segmentSeparator;
        // The separator is four bytes in UTF-8, not three, hence size().
        text.remove_prefix(at + segmentSeparator.size());
    }
    return result;
}

std::string AppLocalization::localizedJoined(std::string_view text) const {
    if (!isEnglish()) return std::string(text);
    const auto table = english_ ? english_ : StringTable::installedEnglish();
    if (const std::string* whole = table->find(text)) return *whole;
    const auto last = text.rfind(segmentSeparator);
    if (last == std::string_view::npos) return localizedJoinedPart(text);
    // A sentence made for joined parts ("系统设置%@ · 本机") is translated
    // whole; otherwise the last part is peeled off and the rest read again.
    for (const auto& pattern : composedMessagePatterns()) {
        if (pattern.format.find(segmentSeparator) == std::string_view::npos) continue;
        if (auto pieces = pattern.match(text)) return translate(pattern, *pieces);
    }
    // Peeling from the right leaves sentences that contain a separator intact: "系统设置蓝牙 · 本机 · 已固定"
    // first loses "已固定", then the rest fits "系统设置%@ · 本机" as a whole.
    return localizedJoined(text.substr(0, last)) + std::string(segmentSeparator) +
           localizedJoinedPart(text.substr(last + segmentSeparator.size()));
}

// One part of a joined text: a composed message, else a condition of a file
// query (a row found by an understood query gives its conditions as its
// reason: "修改时间「最近 7 天」 · PDF 文档"), else a fixed text.
std::string AppLocalization::localizedJoinedPart(std::string_view part) const {
    if (auto composed = composedTranslation(part)) return std::move(*composed);
    return localizedSegment(part);
}

std::string AppLocalization::localizedInContext(std::string_view context, std::string_view chinese) const {
    if (!isEnglish()) return std::string(chinese);
    const auto table = english_ ? english_ : StringTable::installedEnglish();
    std::string key(context);
    key += '|';
    key += chinese;
    if (const std::string* english = table->find(key)) return *english;
    return localized(chinese);
}

// Tries the condition patterns only. "大于 100 字节" becomes the English of "大于 %@ 字节" with 100 put
// back; a text that fits none is looked up whole.
std::string AppLocalization::localizedSegment(std::string_view segment) const {
    for (const auto& pattern : conditionSegmentPatterns()) {
        if (auto pieces = pattern.match(segment)) return translate(pattern, *pieces);
    }
    return localized(segment);
}

std::string AppLocalization::translate(const ComposedMessagePattern& pattern,
                                       const std::vector<std::string_view>& pieces) const {
    std::vector<std::string> arguments;
    arguments.reserve(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // A piece beyond the treatments listed in the pattern goes back as it was.
        const auto treatment = i < pattern.pieces.size() ? pattern.pieces[i] : ComposedMessagePattern::Piece::unchanged;
        switch (treatment) {
        case ComposedMessagePattern::Piece::unchanged: arguments.emplace_back(pieces[i]); break;
        // A piece may itself be a composed text (a disabled menu command's
        // "<menu> · <permission note>"); it is shorter than the whole, so
        // this ends.
        case ComposedMessagePattern::Piece::localized: arguments.push_back(localizedComposite(pieces[i])); break;
        case ComposedMessagePattern::Piece::segments: arguments.push_back(localizedSegments(pieces[i])); break;
        }
    }
    // The Chinese format, "%@" included, is the table key. When the table lacks it, the Chinese
    // sentence is filled instead, with its pieces already treated.
    return formatPlaceholders(localized(pattern.format), arguments);
}

}  // namespace tavrin
