#pragma once
// Desktop events that make the list of installed applications stale.

namespace tavrin {

enum class WorkspaceNotification {
    didLaunchApplication,
    didTerminateApplication,
    didMount,
    didUnmount,
};

}  // namespace tavrin
