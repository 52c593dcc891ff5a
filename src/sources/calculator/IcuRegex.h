#pragma once
// IcuRegex: one ICU regular expression, compiled once and shared.
//
// Construct instances as function-local statics so each pattern compiles once
// per process. The compiled pattern is immutable; every call makes its own
// matcher, so any thread may call at the same time. A pattern that does not
// compile matches nothing.

#include <unicode/uversion.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace tavrin {

class IcuRegex {
public:
    enum class Options { none, caseInsensitive };

    explicit IcuRegex(std::string_view utf8Pattern, Options options = Options::none);
    ~IcuRegex();
    IcuRegex(const IcuRegex&) = delete;
    IcuRegex& operator=(const IcuRegex&) = delete;

    // Whether the pattern is found anywhere in the text.
    bool search(std::u32string_view text) const;

    // The capture groups (1…n) of the first match, when that match covers the
    // whole text; a group that took no part is nothing.
    std::optional<std::vector<std::optional<std::u32string>>> wholeMatch(std::u32string_view text) const;

    // The capture groups (1…n) of the first match anywhere.
    std::optional<std::vector<std::optional<std::u32string>>> firstMatch(std::u32string_view text) const;

private:
    std::optional<std::vector<std::optional<std::u32string>>> match(std::u32string_view text, bool whole) const;
    std::unique_ptr<icu::RegexPattern> pattern_;
};

}  // namespace tavrin
