#pragma once
// The search fold into a buffer a caller reuses (preparing many names).

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrin {

// The same text as `searchFold(text)`, written into `out` (whose room is
// reused).
void searchFoldInto(std::string_view text, std::string& out);

// The fold of `text` known to fold byte for byte (foldsByteForByte): its
// ASCII letters lower-cased, in one pass.
inline void lowerAsciiLettersInto(std::string_view text, std::string& out) {
    // The size is the text's, not the one passed in: libstdc++ 12 passes the
    // grown capacity when the string grows.
    out.resize_and_overwrite(text.size(), [text](char* bytes, std::size_t) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            bytes[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        return text.size();
    });
}

}  // namespace tavrin
