/*
 * Judges a file's head by its bytes alone. bytesReadAsText takes one of two paths: after a UTF-16
 * mark it counts 16-bit units, otherwise single bytes, and both end in the same test of the share
 * of stray controls. The first NUL on the byte path stops the count and leaves the verdict to
 * utf16WithoutMark.
 */
#include "core/text/TextLikeBytes.h"

#include "core/text/TextEncoding.h"

#include <algorithm>

namespace tavrin {

namespace {

bool isStrayControl(unsigned unit) {
    const bool allowed = unit == '\t' || unit == '\n' || unit == '\r' || unit == '\f' || unit == '\v' ||
                         unit == '\b' || unit == 0x1B;
    return (unit < 0x20 && !allowed) || unit == 0x7F;
}

// Multiplied rather than divided: one control needs 100 characters (100 <= 99 fails), and 0 of 0
// passes, which makes an empty head text.
bool fewControls(std::size_t controls, std::size_t characters) { return controls * 100 <= characters; }

}  // namespace

bool bytesReadAsText(std::string_view head) {
    head = head.substr(0, std::min(head.size(), textProbeBytes));
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(head[i]); };
    if (head.size() >= 2 && ((byteAt(0) == 0xFF && byteAt(1) == 0xFE) || (byteAt(0) == 0xFE && byteAt(1) == 0xFF))) {
        const bool little = byteAt(0) == 0xFF;
        std::size_t characters = 0, controls = 0;
        for (std::size_t i = 2; i + 1 < head.size(); i += 2) {
            const unsigned unit = little ? byteAt(i) | (byteAt(i + 1) << 8) : (byteAt(i) << 8) | byteAt(i + 1);
            if (unit == 0) return false;
            ++characters;
            if (isStrayControl(unit)) ++controls;
        }
        return fewControls(controls, characters);
    }
    std::size_t characters = 0, controls = 0;
    for (std::size_t i = 0; i < head.size(); ++i) {
        const unsigned byte = byteAt(i);
        // The head may have been cut at textProbeBytes, hence `true` for truncated.
        if (byte == 0) return utf16WithoutMark(head, true) != nullptr;
        if ((byte & 0xC0) != 0x80) ++characters;
        if (isStrayControl(byte)) ++controls;
    }
    return fewControls(controls, characters);
}

}  // namespace tavrin
