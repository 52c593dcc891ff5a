#pragma once
// The locale names a desktop entry's translations are looked up under, in
// the Desktop Entry order of preference. For "zh_CN.UTF-8@mod": "zh_CN@mod",
// "zh_CN", "zh@mod", "zh". The encoding part is never used.
// A value; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace tavrin::platform {

class LocaleNames {
public:
    LocaleNames() = default;
    // From a POSIX locale name ("zh_CN.UTF-8", "de_DE@euro", "C", "").
    // "C" and "POSIX" give no translations.
    explicit LocaleNames(std::string_view posixLocale);
    // LC_ALL, then LC_MESSAGES, then LANG: the first that is set and not empty.
    static LocaleNames fromEnvironment();

    const std::vector<std::string>& candidates() const { return candidates_; }

private:
    std::vector<std::string> candidates_;
};

}  // namespace tavrin::platform
