#pragma once
// The phonetic keys into buffers a caller reuses (preparing many names).

#include <string_view>

#include "core/text/PhoneticKeys.h"

namespace tavrin {

// The same keys as `phoneticKeys(text)`, written into `keys` (whose strings'
// room is reused).
void phoneticKeysInto(std::string_view text, PhoneticKeys& keys);

// The same for `text` known to be ASCII.
void asciiPhoneticKeysInto(std::string_view text, PhoneticKeys& keys);

}  // namespace tavrin
