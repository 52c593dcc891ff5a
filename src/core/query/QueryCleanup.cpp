#include "core/query/QueryCleanup.h"

#include "core/query/UnicodeScan_p.h"

#include <algorithm>
#include <vector>

namespace tavrin {
namespace {

bool isTrailingPunctuation(int codePoint) {
    return codePoint >= 0 &&
           std::ranges::find(trailingPunctuationCharacters, static_cast<char32_t>(codePoint)) !=
               trailingPunctuationCharacters.end();
}

}  // namespace

QueryCleanup trimmingTrailingPunctuation(std::string_view text) {
    std::string_view cleaned = query_detail::trimmingWhitespace(text);
    // The marks are found from the end; they are joined in text order once,
    // so a long run of them costs linear time.
    std::vector<std::string_view> marks;
    std::size_t suffixBytes = 0;
    while (!cleaned.empty()) {
        const auto last = query_detail::scalarBefore(cleaned, cleaned.size());
        if (!isTrailingPunctuation(last.codePoint)) break;
        marks.push_back(cleaned.substr(last.begin));
        suffixBytes += marks.back().size();
        cleaned = query_detail::trimmingWhitespace(cleaned.substr(0, last.begin));
    }
    std::string suffix;
    suffix.reserve(suffixBytes);
    for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) suffix += *mark;
    return QueryCleanup{std::string(text), std::string(cleaned), std::move(suffix)};
}

}  // namespace tavrin
