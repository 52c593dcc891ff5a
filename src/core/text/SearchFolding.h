#pragma once
// Search folding: the one comparison form for names and queries.
// Case-, diacritic- and width-insensitive under the zh_Hans_CN locale.
// Does not trim and does not remove spaces. Pure; callable from any thread.
// Input that is not valid UTF-8 is read lossily (U+FFFD), never rejected.

#include <string>
#include <string_view>

namespace tavrin {

std::string searchFold(std::string_view text);

}  // namespace tavrin
