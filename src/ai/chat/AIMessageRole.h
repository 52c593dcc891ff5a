/*
 * The role stored in an AIChatMessage, a user's unless set otherwise.
 */
#pragma once

namespace tavrin {

enum class AIMessageRole {
    system,
    user,
    assistant,
};

}  // namespace tavrin
