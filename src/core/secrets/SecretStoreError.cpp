/*
 * Describes a store failure by calling the overload for the variant's held type.
 */
#include "core/secrets/SecretStoreError.h"

namespace tavrin::platform {

std::string describe(const SecretStoreError& error) {
    return std::visit([](const auto& e) { return describe(e); }, error);
}

}  // namespace tavrin::platform
