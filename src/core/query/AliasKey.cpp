/*
 * Folds a name first and then drops its white space, scalar by scalar, in a single pass over the
 * folded text.
 */
#include "core/query/AliasKey.h"

#include "core/query/HalfwidthNormalized.h"
#include "core/query/UnicodeScan_p.h"
#include "core/text/SearchFolding.h"

namespace tavrin {

std::string aliasKey(std::string_view alias) {
    const std::string folded = searchFold(halfwidthNormalized(alias));
    std::string key;
    key.reserve(folded.size());
    std::string_view rest(folded);
    for (std::size_t i = 0; i < rest.size();) {
        const auto scalar = query_detail::scalarAt(rest, i);
        if (!query_detail::isWhitespaceOrNewline(scalar.codePoint)) {
            // Copies the scalar's source bytes instead of re-encoding its code point, so the key
            // never outgrows the reserved size.
            key.append(rest.substr(scalar.begin, scalar.end - scalar.begin));
        }
        i = scalar.end;
    }
    return key;
}

}  // namespace tavrin
