/*
 * Completes each insert with the fixed unavailable text, inserting nothing.
 */
#include "app/NullServices.h"

namespace tavrin {

Task<std::optional<std::string>> NullSnippetInsertion::insert(std::string) {
    co_return std::string(kUnavailableServiceText);
}

}  // namespace tavrin
