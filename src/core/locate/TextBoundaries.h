#pragma once
// Small character tests shared by the parsers that find names inside typed
// text: whether a name found in a query stands alone or sits inside a longer
// ASCII word. Pure, any thread. Invalid UTF-8 bytes count as non-ASCII.

#include <string_view>

namespace tavrin {

// Whether some scalar of the text is above U+007F.
bool containsNonASCIIScalar(std::string_view text);

// Whether one character (a grapheme cluster) holds a scalar that is neither
// an ASCII letter nor an ASCII digit: white space, punctuation and every
// non-ASCII character separate words, "a"..."z", "A"..."Z" and "0"..."9" do
// not. False for the empty text.
bool isWordBoundary(std::string_view character);

}  // namespace tavrin
