#pragma once
// The ICU regular expressions of the AI understanding paths, on UTF-8 text,
// and `regexLiteral`, the one escaper for text that a pattern must match
// literally (a term the model wrote, an extension of a table).
//
// `regexLiteral` writes every character other than an ASCII letter or digit
// as "\x{hex}", so no text can end a quoted run or open a group: unlike
// "\Q…\E", a term holding "\E" stays a literal.
//
// Constant patterns are compiled once per process (keep instances as
// function-local statics); patterns built from model text are compiled per
// use. A pattern that does not compile matches nothing. Every call makes its
// own matcher: any thread may call at once.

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

std::string regexLiteral(std::string_view text);

class CloudRegex {
public:
    enum class Case { sensitive, insensitive };

    explicit CloudRegex(std::string_view pattern, Case matching = Case::sensitive);
    ~CloudRegex();
    CloudRegex(CloudRegex&&) noexcept;
    CloudRegex(const CloudRegex&) = delete;
    CloudRegex& operator=(const CloudRegex&) = delete;

    bool isValid() const { return pattern_ != nullptr; }

    struct Match {
        std::string text;                            // the whole match
        std::string following;                       // the text after it
        std::vector<std::optional<std::string>> groups;  // groups 1…n
    };

    bool search(std::string_view text) const;
    std::optional<Match> first(std::string_view text) const;
    // Every match, left to right, without overlap.
    std::vector<Match> all(std::string_view text) const;

private:
    std::unique_ptr<icu::RegexPattern> pattern_;
};

}  // namespace tavrin
