#pragma once
// One notice per cause for every way the keyring fails this run.
//
// A locked keyring or none at all makes several parts fail at once: each
// history whose key cannot be read, a read given up after its time limit,
// the persistence key. Each would say so in its own words (a time-out says
// nothing of the lock). Here the first such failure asks the keyring once,
// on a worker and without any prompt, what is wrong, and the user hears the
// cause, once, with the advice that mends it: no keyring service runs
// (start one); one runs but does not answer (restart it); our own keyring
// module is missing or broken (reinstall); or the keyring is locked and is
// unlocked in the desktop's prompt. Where the keyring answers unlocked the
// failure was the call's own, and its sentence is told as it was given.
//
// Main thread only; `probe` runs on `worker`, both must outlive the object
// (queued answers hold it weakly).

#include "core/async/Executor.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin {

class KeyringNotices {
public:
    enum class Cause { absent, unresponsive, moduleUnavailable, locked, none };
    // (key, text): a notice, told once per key by the shell.
    using Report = std::function<void(std::string_view key, std::string_view text)>;

    static constexpr std::string_view kAbsentText =
        "没有正在运行的系统密钥环服务：搜索与计算历史的密钥无法读取，历史不会加密保存。请启动桌面的密钥环服务（如 GNOME 密钥环）后重新启动 Lomantis。";
    static constexpr std::string_view kUnresponsiveText =
        "系统密钥环服务在运行，但没有响应：搜索与计算历史的密钥无法读取，历史不会加密保存。请重新启动密钥环服务（或注销后重新登录），然后重新启动 Lomantis。";
    static constexpr std::string_view kModuleText =
        "Lomantis 的密钥环模块 lomantis-secret-service.so 缺失或已损坏，无法使用系统密钥环：搜索与计算历史不会加密保存。重新安装 Lomantis 即可修复。";
    static constexpr std::string_view kLockedText =
        "系统密钥环已锁定：请在桌面弹出的解锁窗口中输入密码解锁，然后重新启动 Lomantis 以读取历史。本机搜索仍可使用。";

    KeyringNotices(Executor& main, Executor& worker, std::function<Cause()> probe, Report report);
    ~KeyringNotices();
    KeyringNotices(const KeyringNotices&) = delete;
    KeyringNotices& operator=(const KeyringNotices&) = delete;

    // A part failed on the keyring; `key` and `text` are what it would say.
    void failed(std::string key, std::string text);

private:
    void causeFound(Cause cause);

    Executor& main_;
    Executor& worker_;
    std::function<Cause()> probe_;
    Report report_;
    enum class Phase { idle, asking, known } phase_ = Phase::idle;
    Cause cause_ = Cause::none;
    std::vector<std::pair<std::string, std::string>> held_;
    std::shared_ptr<KeyringNotices*> self_;
};

}  // namespace tavrin
