/*
 * Writes the status as a signed decimal number, known or not.
 */
#include "platform/hotkeys/HotKeyRegistrationError.h"

namespace tavrin::platform {

std::string toString(const HotKeyRegistrationError& error) {
    return "systemStatus(" + std::to_string(error.systemStatus) + ")";
}

}  // namespace tavrin::platform
