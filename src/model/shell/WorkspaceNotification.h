#pragma once
// Desktop events that make the list of installed applications stale.

namespace tavrin {

enum class WorkspaceNotification {
    didLaunchApplication,
    didTerminateApplication,
    didMount,
    didUnmount,
    applicationFoldersDidChange,  // an entry of the applications folders was added, removed or changed
};

}  // namespace tavrin
