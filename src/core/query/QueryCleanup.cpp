#include "core/query/QueryCleanup.h"

#include "core/query/UnicodeScan_p.h"

#include <algorithm>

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
    std::string suffix;
    while (!cleaned.empty()) {
        const auto last = query_detail::scalarBefore(cleaned, cleaned.size());
        if (!isTrailingPunctuation(last.codePoint)) break;
        suffix.insert(0, cleaned.substr(last.begin));
        cleaned = query_detail::trimmingWhitespace(cleaned.substr(0, last.begin));
    }
    return QueryCleanup{std::string(text), std::string(cleaned), std::move(suffix)};
}

}  // namespace tavrin
