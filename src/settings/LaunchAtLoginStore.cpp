/*
 * Mirrors the desktop's login-item state into two observables, bound to properties before the
 * first refresh. Both refresh() and setEnabled() ask the service again after acting, so the switch
 * follows what the desktop reports.
 */
#include "settings/LaunchAtLoginStore.h"

namespace tavrin {

LaunchAtLoginStore::LaunchAtLoginStore(LoginItemService& service) : service_(service) {
    properties_.bind("isEnabled", isEnabled_);
    properties_.bind("statusMessage", statusMessage_);
    refresh();
}

void LaunchAtLoginStore::refresh() {
    if (service_.status() == LoginItemService::Status::requiresApproval) {
        isEnabled_.set(false);
        statusMessage_.set(kNeedsApproval);
        return;
    }
    readBack();
}

// Requires-approval counts as not enabled here; the sentence is left to the caller.
void LaunchAtLoginStore::readBack() { isEnabled_.set(service_.status() == LoginItemService::Status::enabled); }

void LaunchAtLoginStore::setEnabled(bool enabled) {
    auto result = enabled ? service_.registerItem() : service_.unregisterItem();
    if (!result) {
        readBack();
        statusMessage_.set("无法更新登录项：" + result.error());
        return;
    }
    if (enabled && service_.status() == LoginItemService::Status::requiresApproval) {
        isEnabled_.set(false);
        statusMessage_.set(kSubmittedNeedsApproval);
        return;
    }
    readBack();
    // The sentence follows the state just read back, so readBack() must run first.
    statusMessage_.set(isEnabled() ? "岚衡将在登录后自动启动。" : "已关闭登录时启动。");
}

}  // namespace tavrin
