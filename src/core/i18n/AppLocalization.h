#pragma once
// The interface language and the translation of user-visible texts.
//
// Every text Lomantis shows is written in simplified Chinese, and the Chinese
// text is the key of its translation. In Chinese mode texts pass through
// unchanged; in English mode they are looked up in the English string table,
// and a text the table lacks is shown in Chinese.
//
// The choice is kept in the preferences under "appLanguage" ("system",
// "zh-Hans", "en"); any other stored text behaves as "system" and stays
// stored until the user picks a language. "system" follows the desktop's
// locale environment (see SystemLanguage.h) and gives English only for a
// language tag that is "en" or begins with "en-"; it is resolved again at
// every lookup, so every lookup sees the current environment.
//
// Threading: main thread only. Lookups do not block and do not touch the
// disk; the string table is loaded before the object is built.

#include "core/i18n/AppLanguage.h"
#include "core/i18n/ComposedMessagePattern.h"
#include "core/i18n/StringTable.h"
#include "core/i18n/SystemLanguage.h"
#include "core/observation/Observable.h"
#include "core/observation/Subscription.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin {

namespace platform {
class Preferences;
}

class AppLocalization {
public:
    // Reads the stored choice; writes nothing. `defaults` must outlive this
    // object. Without a table, the installation's English table is used,
    // read at the first English lookup (a Chinese interface never reads it).
    explicit AppLocalization(platform::Preferences& defaults,
                             std::shared_ptr<const StringTable> englishTable = nullptr,
                             EnvironmentReader environment = processEnvironment());

    AppLanguage language() const { return language_.get(); }
    AppLanguage resolvedLanguage() const { return resolvedLanguage_; }

    // Picking the language already chosen does nothing. Otherwise the new
    // language takes effect, the observers are told, and the choice is stored.
    void setLanguage(AppLanguage language);

    // "zh-Hans" or "en".
    std::string resolvedLocale() const;
    bool isEnglish() const { return resolvedLocale() == "en"; }

    // A fixed text: unchanged in Chinese, else its English entry or itself.
    std::string localized(std::string_view chinese) const;
    // A text that may have been composed at run time from a known sentence
    // and variable pieces: the sentence is translated and the pieces put back
    // in (some of them translated too); anything else goes through
    // `localized` whole. In Chinese mode the text comes back unchanged.
    std::string localizedComposite(std::string_view text) const;
    // Conditions joined by " · ", translated one by one and joined again.
    std::string localizedSegments(std::string_view text) const;
    // A text made of parts joined by " · " (a result row's reason:
    // "名称前缀匹配 · 已固定"): its own entry when the table has the whole
    // text, else each part as `localizedComposite` or, failing that, as a
    // condition of `localizedSegments`, joined again.
    std::string localizedJoined(std::string_view text) const;
    // A word that reads differently in English depending on where it
    // stands: the table's entry "<context>|<chinese>" ("结果种类|文件" is
    // "File", where "文件" alone is the filter tab's "Files"), else
    // `localized(chinese)`. In Chinese the word itself.
    std::string localizedInContext(std::string_view context, std::string_view chinese) const;

    // Announces every change of `language` (menus and windows rebuild their
    // texts on it); a choice of the language already chosen announces nothing.
    [[nodiscard]] Subscription onLanguageChange(std::function<void()> listener) {
        return language_.onDidChange(std::move(listener));
    }
    // For binding to a PropertyRegistry. Change the language through
    // `setLanguage` only, which also stores it.
    Observable<AppLanguage>& languageObservable() { return language_; }

private:
    std::string translate(const ComposedMessagePattern& pattern, const std::vector<std::string_view>& pieces) const;
    std::string localizedSegment(std::string_view segment) const;
    std::string localizedJoinedPart(std::string_view part) const;
    // The translation of a composed message, or nothing for another text.
    std::optional<std::string> composedTranslation(std::string_view text) const;

    platform::Preferences& defaults_;
    std::shared_ptr<const StringTable> english_;  // null: the installation's
    EnvironmentReader environment_;
    AppLanguage resolvedLanguage_ = AppLanguage::system;
    Observable<AppLanguage> language_{AppLanguage::system};
};

}  // namespace tavrin
