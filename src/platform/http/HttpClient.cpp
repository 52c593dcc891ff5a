/*
 * Searches header text for forbidden bytes; empty text passes.
 */
#include "platform/http/HttpClient.h"

namespace tavrin::platform {

// The explicit length 3 keeps the NUL in the searched set.
bool isSafeHeaderText(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

}  // namespace tavrin::platform
