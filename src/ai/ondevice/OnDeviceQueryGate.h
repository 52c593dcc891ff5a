#pragma once
// Whether a query is worth the on-device model: after trimming white space
// and line breaks, 3 to 160 characters (grapheme clusters); at least two
// scalars that are letters, marks or numbers (or CJK ideographs of the
// basic block); and not decimal digits only. Pure; any thread.

#include <string_view>

namespace tavrin {

bool isEligibleOnDeviceQuery(std::string_view query);

// True when `text` holds a scalar that is not a decimal digit (Nd); false
// for an empty text.
bool containsNonDecimalDigit(std::string_view text);

}  // namespace tavrin
