#include "core/text/PreparedSearchQuery.h"

#include "core/text/Graphemes.h"
#include "core/text/PhoneticKeys.h"
#include "core/text/SearchFolding.h"
#include "core/text/Utf8.h"
#include "core/text/HashCombine_p.h"

namespace tavrin {

PreparedSearchQuery::PreparedSearchQuery(std::string folded, std::string foldedUTF8, std::string pinyinFullUTF8,
                                         std::size_t characterCount, bool isASCII)
    : folded(std::move(folded)),
      foldedUTF8(std::move(foldedUTF8)),
      pinyinFullUTF8(std::move(pinyinFullUTF8)),
      characterCount(characterCount),
      isASCII(isASCII) {
    const std::string_view text = this->folded;
    for (const std::string_view character : graphemeClusters(text)) {
        characterEnds_.push_back(static_cast<std::uint32_t>(character.data() + character.size() - text.data()));
    }
}

PreparedSearchQuery PreparedSearchQuery::make(std::string_view cleanedQuery) {
    std::string folded = searchFold(cleanedQuery);
    std::string pinyin = phoneticKeys(folded).full;
    const std::size_t characters = graphemeCount(folded);
    const bool ascii = isAsciiBytes(folded);
    std::string bytes = folded;
    return PreparedSearchQuery(std::move(folded), std::move(bytes), std::move(pinyin), characters, ascii);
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
