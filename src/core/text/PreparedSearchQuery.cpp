/*
 * Turns a cleaned query into the form that matching reads: the folded text, its phonetic key, and
 * the end of each character, so no profile needs the query split again. Folding comes first, since
 * the key, the ends, the count and the ASCII flag are all worked out from the folded text.
 */
#include "core/text/PreparedSearchQuery.h"

#include "core/text/Graphemes.h"
#include "core/text/PhoneticKeys.h"
#include "core/text/SearchFolding.h"
#include "core/text/Utf8.h"
#include "core/text/HashCombine_p.h"

#include <optional>

namespace tavrin {

namespace {

std::vector<std::uint32_t> characterEndsOf(std::string_view text) {
    std::vector<std::uint32_t> ends;
    const auto characters = graphemeClusters(text);
    ends.reserve(characters.size());
    // Ends count bytes from the start of the text: "a中" gives 1 and 4.
    for (const std::string_view character : characters) {
        ends.push_back(static_cast<std::uint32_t>(character.data() + character.size() - text.data()));
    }
    return ends;
}

}  // namespace

// The ends are read from the member, because the parameter of the same name has been moved from by
// then. The count is kept as passed in, not compared with the ends.
PreparedSearchQuery::PreparedSearchQuery(std::string folded, std::string foldedUTF8, std::string pinyinFullUTF8,
                                         std::size_t characterCount, bool isASCII)
    : folded(std::move(folded)),
      foldedUTF8(std::move(foldedUTF8)),
      pinyinFullUTF8(std::move(pinyinFullUTF8)),
      characterCount(characterCount),
      isASCII(isASCII),
      characterEnds_(characterEndsOf(this->folded)) {}

PreparedSearchQuery PreparedSearchQuery::make(std::string_view cleanedQuery) {
    // Several sources prepare the same query in one search; the thread's
    // last one is copied rather than made again (a long query takes
    // milliseconds to fold, read and split, its copy microseconds).
    thread_local std::string lastQuery;
    thread_local std::optional<PreparedSearchQuery> lastPrepared;
    // Until a first query is stored, lastQuery is empty and would equal an empty query, so the
    // optional is tested first.
    if (lastPrepared && cleanedQuery == lastQuery) return *lastPrepared;
    PreparedSearchQuery query;
    query.folded = searchFold(cleanedQuery);
    query.pinyinFullUTF8 = phoneticKeys(query.folded).full;
    // One split gives both the characters and their count.
    query.characterEnds_ = characterEndsOf(query.folded);
    query.characterCount = query.characterEnds_.size();
    query.isASCII = isAsciiBytes(query.folded);
    query.foldedUTF8 = query.folded;
    lastQuery.assign(cleanedQuery);
    lastPrepared = query;
    return query;
}

}  // namespace tavrin

std::size_t std::hash<tavrin::PreparedSearchQuery>::operator()(const tavrin::PreparedSearchQuery& query) const noexcept {
    std::size_t seed = 0;
    tavrin::detail::hashCombine(seed, std::hash<std::string>{}(query.folded));
    tavrin::detail::hashCombine(seed, std::hash<std::string>{}(query.foldedUTF8));
    tavrin::detail::hashCombine(seed, std::hash<std::string>{}(query.pinyinFullUTF8));
    tavrin::detail::hashCombine(seed, std::hash<std::size_t>{}(query.characterCount));
    tavrin::detail::hashCombine(seed, std::hash<bool>{}(query.isASCII));
    return seed;
}
