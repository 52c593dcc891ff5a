/*
 * Names the three parties a chat message can come from.
 */
#pragma once

namespace tavrin {

enum class AIChatRole {
    system,
    user,
    assistant,
};

}  // namespace tavrin
