/*
 * Gathers two event sources, inotify for the applications folders and GIO for mounts, into one
 * signal per notification kind. Folder events only raise a flag while the watcher is dispatched;
 * after that a single notification is posted. Mount signals are posted directly.
 */
#include "app/DesktopWorkspaceNotifications.h"

#include "platform/linux/xdg/ApplicationFolderWatch.h"

#include <gio/gio.h>

#include <chrono>

namespace tavrin {
namespace {

// The user data is the address of a std::function member, which must stay valid and in place while
// the handler is connected.
void onMountChange(GVolumeMonitor*, GMount*, gpointer self) {
    static_cast<std::function<void()>*>(self)->operator()();
}

}  // namespace

DesktopWorkspaceNotifications::DesktopWorkspaceNotifications(std::vector<std::filesystem::path> applicationFolders)
    : applicationFolders_(std::move(applicationFolders)) {
    auto watcher = platform::InotifyWatcher::create([this](const platform::InotifyEvent& event) {
        if (platform::isApplicationFolderChange(event)) changePending_ = true;
    });
    // Without a watcher the folders go unwatched, but the mount signals below are still connected.
    if (watcher) {
        watcher_ = std::move(*watcher);
        platform::watchApplicationFolders(*watcher_, applicationFolders_);
        // Declared after watcher_, the notifier is destroyed before the watcher whose descriptor
        // it listens to.
        notifier_ = std::make_unique<QSocketNotifier>(watcher_->fileDescriptor(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            // The zero timeout takes only what is already waiting, so the main thread does not
            // block. Ten relevant events read in one dispatch give one post.
            watcher_->dispatch(std::chrono::milliseconds(0));
            if (changePending_) applicationFoldersChanged();
        });
    }
    volumes_ = g_volume_monitor_get();
    mountAdded_ = [this] { post(WorkspaceNotification::didMount); };
    mountRemoved_ = [this] { post(WorkspaceNotification::didUnmount); };
    volumeHandlers_.push_back(g_signal_connect(volumes_, "mount-added", G_CALLBACK(onMountChange), &mountAdded_));
    volumeHandlers_.push_back(g_signal_connect(volumes_, "mount-removed", G_CALLBACK(onMountChange), &mountRemoved_));
}

DesktopWorkspaceNotifications::~DesktopWorkspaceNotifications() {
    // Disconnected before the reference is dropped: the monitor can be shared and outlive this
    // object, and its handlers point into members about to be destroyed.
    for (unsigned long handler : volumeHandlers_) g_signal_handler_disconnect(volumes_, handler);
    if (volumes_) g_object_unref(volumes_);
}

Subscription DesktopWorkspaceNotifications::addObserver(WorkspaceNotification notification,
                                                        std::function<void()> observer) {
    return signals_[notification].connect([observer = std::move(observer)] { observer(); });
}

void DesktopWorkspaceNotifications::post(WorkspaceNotification notification) { signals_[notification].emit(); }

void DesktopWorkspaceNotifications::applicationFoldersChanged() {
    // Cleared before observers run, so a change seen from here on counts as a new one.
    changePending_ = false;
    // A folder made since (a vendor's sub-folder, a first local folder) is
    // watched from now on; watching a folder again only renews its mask.
    platform::watchApplicationFolders(*watcher_, applicationFolders_);
    post(WorkspaceNotification::applicationFoldersDidChange);
}

}  // namespace tavrin
