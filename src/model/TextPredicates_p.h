#pragma once
// Small text tests the model's parts share. Pure; any thread.

#include <string>
#include <string_view>

namespace tavrin::model_detail {

// Without white space and line breaks at both ends (ASCII and Unicode
// spaces, including the ideographic space).
std::string trimmed(std::string_view text);
// True when any scalar lies in U+4E00–U+9FFF, U+3400–U+4DBF or
// U+20000–U+2FA1F; stops at the first hit.
bool containsCJKIdeograph(std::string_view text);
// True when any scalar is above U+007F.
bool containsNonASCIIScalar(std::string_view text);
// "~", "~/…", "/…" or "file://…" in any case, after trimming and removing
// surrounding quotes.
bool looksLikePath(std::string_view text);

}  // namespace tavrin::model_detail
