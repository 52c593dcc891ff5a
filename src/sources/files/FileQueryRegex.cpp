#include "sources/files/FileQueryRegex_p.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

namespace tavrin::file_query {

namespace {

// In ICU's units of 10,000 saved backtracking states.
constexpr int32_t kStepLimit = 5;

struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// The byte offset where the last `characters` code points of `text` begin.
std::size_t tailStart(std::string_view text, std::size_t characters) {
    std::size_t at = text.size();
    std::size_t counted = 0;
    while (at > 0 && counted < characters) {
        --at;
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) ++counted;
    }
    return at;
}

}  // namespace

FileQueryRegex::FileQueryRegex(std::string_view pattern, bool caseInsensitive, std::size_t tailWindow)
    : tailWindow_(tailWindow) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
        caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, parseError, status));
    if (U_SUCCESS(status)) pattern_ = std::move(compiled);
}

FileQueryRegex::~FileQueryRegex() = default;

std::optional<RegexMatch> FileQueryRegex::first(std::string_view text) const {
    if (!pattern_) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, UTextCloser> input(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    if (U_FAILURE(status)) return std::nullopt;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(status));
    if (U_FAILURE(status)) return std::nullopt;
    matcher->reset(input.get());
    matcher->setTimeLimit(kStepLimit, status);
    if (tailWindow_ > 0) {
        matcher->region(static_cast<int64_t>(tailStart(text, tailWindow_)), static_cast<int64_t>(text.size()),
                          status);
    }
    if (!matcher->find(status) || U_FAILURE(status)) return std::nullopt;
    RegexMatch match;
    match.begin = static_cast<std::size_t>(matcher->start64(status));
    match.end = static_cast<std::size_t>(matcher->end64(status));
    const int32_t count = matcher->groupCount();
    match.groups.reserve(static_cast<std::size_t>(count));
    for (int32_t g = 1; g <= count; ++g) {
        const int64_t begin = matcher->start64(g, status);
        const int64_t end = matcher->end64(g, status);
        if (U_FAILURE(status) || begin < 0) {
            match.groups.emplace_back(std::nullopt);
            continue;
        }
        match.groups.emplace_back(std::string(text.substr(static_cast<std::size_t>(begin),
                                                          static_cast<std::size_t>(end - begin))));
    }
    if (U_FAILURE(status)) return std::nullopt;
    return match;
}

std::optional<RegexMatch> FileQueryRegex::whole(std::string_view text) const {
    auto match = first(text);
    if (!match || match->begin != 0 || match->end != text.size()) return std::nullopt;
    return match;
}

bool FileQueryRegex::search(std::string_view text) const { return first(text).has_value(); }

std::string FileQueryRegex::replacingAll(std::string_view text, std::string_view replacement) const {
    if (!pattern_) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, UTextCloser> input(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    if (U_FAILURE(status)) return std::string(text);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(status));
    if (U_FAILURE(status)) return std::string(text);
    matcher->reset(input.get());
    matcher->setTimeLimit(kStepLimit, status);
    std::size_t regionStart = 0;
    if (tailWindow_ > 0) {
        regionStart = tailStart(text, tailWindow_);
        matcher->region(static_cast<int64_t>(regionStart), static_cast<int64_t>(text.size()), status);
    }
    std::string out(text.substr(0, regionStart));
    std::size_t copied = regionStart;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const auto begin = static_cast<std::size_t>(matcher->start64(status));
        const auto end = static_cast<std::size_t>(matcher->end64(status));
        out.append(text.substr(copied, begin - copied));
        out.append(replacement);
        copied = end;
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace tavrin::file_query
