#pragma once
// The word tables of NormalizedUtterance, each ordered longest first once per
// process. Private to core/query.

#include <array>
#include <span>
#include <string_view>
#include <vector>

namespace tavrin::query_detail {

// Characters dropped between leading fillers: ，,、:：;； space, tab, LF.
inline constexpr std::array<char32_t, 10> utteranceSeparatorCharacters = {U'，', U',',  U'、', U':',  U'：',
                                                                          U';',  U'；', U' ',  U'\t', U'\n'};

// Tried in this order, never sorted.
inline constexpr std::array<std::string_view, 6> sentenceFinalParticles = {"吧", "呀", "啊",
                                                                           "哦", "啦", "呢"};

const std::vector<std::string_view>& leadingFillerWords();
const std::vector<std::string_view>& sequenceWords();
const std::vector<std::string_view>& trailingHedgeWords();
const std::vector<std::string_view>& actionWords();

}  // namespace tavrin::query_detail
