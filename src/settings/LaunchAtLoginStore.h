#pragma once
// Whether Lomantis starts at login, with the last status sentence about it.
// Nothing is stored here: the state lives with the desktop and is read back
// from the LoginItemService every time.
//
//   refresh(): requires approval → not enabled, and the sentence that points
//   to the desktop's start-up settings; otherwise enabled = (status enabled),
//   the sentence untouched.
//   setEnabled(b): registers or unregisters; on success the state is read
//   back and reported ("岚衡将在登录后自动启动。" / "已关闭登录时启动。", or
//   the approval sentence when the desktop keeps it switched off); on failure
//   "无法更新登录项：" + the error's description, with the state read back.
// Sentences are simplified Chinese, not yet localised. Main thread only.

#include "settings/LoginItemService.h"
#include "core/observation/Observable.h"
#include "core/observation/PropertyRegistry.h"
#include "model/shell/LaunchAtLoginStoring.h"

#include <optional>
#include <string>

namespace tavrin {

class LaunchAtLoginStore final : public LaunchAtLoginStoring {
public:
    static constexpr const char* kNeedsApproval =
        "桌面环境的“开机启动”设置里停用了岚衡；请在那里允许它登录时启动。";
    static constexpr const char* kSubmittedNeedsApproval =
        "已提交登录时启动。请到桌面环境的“开机启动”设置里允许岚衡。";

    // `service` must outlive the store. Refreshes at once.
    explicit LaunchAtLoginStore(LoginItemService& service);

    bool isEnabled() const override { return isEnabled_.get(); }
    std::optional<std::string> statusMessage() const override { return statusMessage_.get(); }
    void refresh() override;
    void setEnabled(bool enabled);

    PropertyRegistry& properties() { return properties_; }

private:
    void readBack();

    LoginItemService& service_;
    Observable<bool> isEnabled_{false};
    Observable<std::optional<std::string>> statusMessage_;
    PropertyRegistry properties_;
};

}  // namespace tavrin
