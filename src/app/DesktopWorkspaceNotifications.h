#pragma once
// The desktop's events that make the list of installed applications stale,
// delivered to the model's observers on the main thread:
// - the applications folders (inotify): an entry installed, removed,
//   renamed or rewritten posts `applicationFoldersDidChange` at once, so a
//   new application is found by the next search instead of after the
//   catalog's cache expires; sub-folders created later are watched too;
// - volumes mounted and unmounted (GIO's volume monitor) post `didMount`
//   and `didUnmount`.
// Linux has no session-wide event for a program starting or ending, so
// `didLaunchApplication` and `didTerminateApplication` are never posted.
//
// Main thread only; needs a running Qt event loop (with GLib's dispatcher
// for the volume monitor).

#include "core/observation/Signal.h"
#include "model/shell/WorkspaceNotificationCenter.h"
#include "platform/linux/inotify/InotifyWatcher.h"

#include <QSocketNotifier>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

typedef struct _GVolumeMonitor GVolumeMonitor;

namespace tavrin {

class DesktopWorkspaceNotifications final : public WorkspaceNotificationCenter {
public:
    explicit DesktopWorkspaceNotifications(std::vector<std::filesystem::path> applicationFolders);
    ~DesktopWorkspaceNotifications() override;
    DesktopWorkspaceNotifications(const DesktopWorkspaceNotifications&) = delete;
    DesktopWorkspaceNotifications& operator=(const DesktopWorkspaceNotifications&) = delete;

    Subscription addObserver(WorkspaceNotification notification, std::function<void()> observer) override;

    // Whether the applications folders are watched (inotify may be refused).
    bool watchesApplicationFolders() const { return watcher_ != nullptr; }

private:
    void post(WorkspaceNotification notification);
    void applicationFoldersChanged();

    std::vector<std::filesystem::path> applicationFolders_;
    std::map<WorkspaceNotification, Signal<>> signals_;
    std::unique_ptr<platform::InotifyWatcher> watcher_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool changePending_ = false;
    GVolumeMonitor* volumes_ = nullptr;
    std::function<void()> mountAdded_;
    std::function<void()> mountRemoved_;
    std::vector<unsigned long> volumeHandlers_;
};

}  // namespace tavrin
