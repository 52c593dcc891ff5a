#pragma once
// The last operation of an intent-V2 session.

namespace tavrin {

enum class IntentSessionOperationV2 {
    none,
    search,
    open,
    copy,
    planExecution,
};

}  // namespace tavrin
