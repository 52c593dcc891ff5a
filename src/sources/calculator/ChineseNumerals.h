#pragma once
// The Chinese numeral vocabulary: twelve digit characters (零 〇 一 二 两 三 四
// 五 六 七 八 九), five unit characters (十 百 千 万 亿), and with 点 (decimal
// point) and 负 (minus) the nineteen numeral characters that mark a written
// number inside a text. Constant tables; any thread.

#include <cstdint>

namespace tavrin::chinese_numerals {

// The digit's value, or -1 when `c` is no digit character.
constexpr int digitValue(char32_t c) {
    switch (c) {
    case U'零':
    case U'〇': return 0;
    case U'一': return 1;
    case U'二':
    case U'两': return 2;
    case U'三': return 3;
    case U'四': return 4;
    case U'五': return 5;
    case U'六': return 6;
    case U'七': return 7;
    case U'八': return 8;
    case U'九': return 9;
    default: return -1;
    }
}

// The unit's value, or 0 when `c` is no unit character.
constexpr std::int64_t unitValue(char32_t c) {
    switch (c) {
    case U'十': return 10;
    case U'百': return 100;
    case U'千': return 1000;
    case U'万': return 10000;
    case U'亿': return 100000000;
    default: return 0;
    }
}

constexpr bool isDigit(char32_t c) { return digitValue(c) >= 0; }
constexpr bool isUnit(char32_t c) { return unitValue(c) != 0; }
constexpr bool isNumeral(char32_t c) { return isDigit(c) || isUnit(c) || c == U'点' || c == U'负'; }

}  // namespace tavrin::chinese_numerals
