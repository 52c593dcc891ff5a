#pragma once
// Why a stored hot key could not be read back.

#include <string_view>

namespace tavrin {

enum class HotKeyDecodingError {
    invalidJson,    // the stored text is not JSON
    notAnObject,    // the JSON is not an object
    missingMember,  // "keyCode", "modifierFlagsRawValue" or "keyLabel" is absent
    wrongType,      // a member has the wrong JSON type
    outOfRange,     // a number is negative, fractional or too large
};

std::string_view toString(HotKeyDecodingError error);
// The user-facing Chinese sentence; localise it before showing it.
std::string_view describe(HotKeyDecodingError error);

}  // namespace tavrin
