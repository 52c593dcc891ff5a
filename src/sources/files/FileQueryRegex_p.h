#pragma once
// One ICU regular expression of the file-query parser, compiled once and
// matched on the text converted to UTF-16 (ICU's fast path; the last
// conversion on each thread is kept, as the parser tries many patterns on
// one text). Offsets are byte offsets into the UTF-8 text given, so callers
// cut and replace without converting.
//
// Make instances function-local statics: each pattern compiles once per
// process. The compiled pattern is immutable and every call makes its own
// matcher, so any thread may call at once. The patterns are constants that
// always compile; one that did not would match nothing.
//
// Cost: ICU's backtracking engine. A pattern that ends in "$" without a
// leading anchor is tried at every start position, each try running to the
// end of the text: quadratic on a long text. `tailWindow` bounds such a
// search to the last characters of the text (a match must lie inside it);
// the question endings use it. Runs that nothing after them could take back
// are possessive ("++"). Every match is also bounded in backtracking steps
// (ICU's time limit, about 50,000 saved states): on an absurd text (tens of
// thousands of characters built to make a lazy name group retry) the
// pattern gives up and matches nothing, so the text is searched as a name
// instead of holding the keystroke for seconds.
//
// A `Prefilter` states what any text the pattern matches must contain (a
// necessary condition, checked on the bytes): a text without it is answered
// at once without running ICU, with the same result. Its literals must not
// hold cased letters when the pattern ignores case (ICU folds case beyond
// ASCII: "K" matches the Kelvin sign).

#include <unicode/uversion.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace tavrin::file_query {

struct RegexMatch {
    std::size_t begin = 0;  // byte offsets of the whole match
    std::size_t end = 0;
    // Capture groups 1…n; a group that took no part is nothing.
    std::vector<std::optional<std::string>> groups;

    const std::optional<std::string>& group(std::size_t number) const { return groups.at(number - 1); }
};

struct Prefilter {
    // At least one of these must occur in the text.
    std::vector<std::string_view> containsAny;
    // With the white space at its end removed, the text must end with one
    // of these (a match ending at "$" may leave a final line break).
    std::vector<std::string_view> endsWithAny;
    // The text must hold a white-space character.
    bool containsWhiteSpace = false;
    // A condition of the pattern's own, checked last.
    bool (*holds)(std::string_view text) = nullptr;
};

class FileQueryRegex {
public:
    explicit FileQueryRegex(std::string_view pattern, bool caseInsensitive = true, std::size_t tailWindow = 0,
                            Prefilter prefilter = {});
    ~FileQueryRegex();
    FileQueryRegex(const FileQueryRegex&) = delete;
    FileQueryRegex& operator=(const FileQueryRegex&) = delete;

    std::optional<RegexMatch> first(std::string_view text) const;
    // The first match, only when it covers the whole text.
    std::optional<RegexMatch> whole(std::string_view text) const;
    bool search(std::string_view text) const;
    // Every match replaced by `replacement` (taken literally).
    std::string replacingAll(std::string_view text, std::string_view replacement) const;

private:
    bool mayMatch(std::string_view text) const;
    // The first match in `text`, with the tail window set as a region.
    std::optional<RegexMatch> inWindow(std::string_view text) const;
    // `windowed`: set the tail window as a region of `text`.
    std::string replacingAllInWindow(std::string_view text, std::string_view replacement, bool windowed) const;

    std::unique_ptr<icu::RegexPattern> pattern_;
    std::size_t tailWindow_;
    Prefilter prefilter_;
};

}  // namespace tavrin::file_query
