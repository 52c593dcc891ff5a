#pragma once
// The search fold into a buffer a caller reuses (preparing many names).

#include <string>
#include <string_view>

namespace tavrin {

// The same text as `searchFold(text)`, written into `out` (whose room is
// reused).
void searchFoldInto(std::string_view text, std::string& out);

}  // namespace tavrin
