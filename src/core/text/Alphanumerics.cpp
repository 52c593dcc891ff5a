/*
 * Tells word characters from separators, by plain ranges for ASCII and ICU categories beyond it.
 */
#include "core/text/Alphanumerics.h"

#include <unicode/uchar.h>

namespace tavrin {

bool isAlphanumeric(char32_t codePoint) {
    if (codePoint < 0x80) {
        return (codePoint >= 'a' && codePoint <= 'z') || (codePoint >= 'A' && codePoint <= 'Z') ||
               (codePoint >= '0' && codePoint <= '9');
    }
    // The category becomes a single bit, so one AND tests all three groups.
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(codePoint));
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

}  // namespace tavrin
