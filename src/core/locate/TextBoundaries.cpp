/*
 * Classifies text byte by byte without decoding it, which works because every byte of a multi-byte
 * UTF-8 sequence is above 0x7F.
 */
#include "core/locate/TextBoundaries.h"

namespace tavrin {

bool containsNonASCIIScalar(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F) return true;
    }
    return false;
}

bool isWordBoundary(std::string_view character) {
    for (const char c : character) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit) return true;
    }
    return false;
}

}  // namespace tavrin
