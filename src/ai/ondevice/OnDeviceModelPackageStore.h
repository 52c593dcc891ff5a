#pragma once
// The installed on-device model package, checked once when the store is
// built, and the user's switch for the assistant.
//
// The package is the folder `modelDirectoryName` ("gte-small-zh-" and the
// first eight hexadecimal digits of the expected revision) inside
// `rootDirectory` (by default <XDG data home>/com.kordel.tavrin/
// OnDeviceSearchAssistant). It holds "config.json", "model.safetensors",
// "vocab.txt" and "manifest.json". The manifest (snake_case or camelCase
// keys) must name the expected model, revision, licence "MIT", maximum
// length and embedding dimension, a positive `package_bytes`, and list
// every file the encoder reads with its size and lower-case SHA-256; every
// listed file is measured and digested (OpenSSL, 1 MiB chunks) against it.
// A package that fails switches the assistant off and says why in
// `statusMessage`; a missing folder is `notInstalled`. Nothing here installs
// a package or switches the assistant on: the user does both.
//
// Main thread only. The check reads the whole weights file once (about
// 120 MB for the real model). Given a check executor and the main executor,
// the constructor only looks whether the folder exists and digests the
// package on the check executor: until the verdict is back on the main
// executor, `isChecking` is true, the state stays `notInstalled` and
// `isEnabled` is false (the switch itself is kept), so nothing uses an
// unchecked package; then the state and switch change as below and the
// change callback runs. Without executors the check runs in the
// constructor. `installedModelFiles` looks at the disk on every call.

#include "ai/ondevice/OnDeviceModelExpectation.h"
#include "ai/ondevice/OnDeviceSearchAssistantStore.h"
#include "core/async/Executor.h"
#include "core/observation/Observable.h"
#include "core/preferences/Preferences.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace tavrin {

struct OnDeviceInstallationState {
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    struct NotInstalled {
        bool operator==(const NotInstalled&) const = default;
    };
    struct Installing {
        bool operator==(const Installing&) const = default;
    };
    struct Ready {
        bool operator==(const Ready&) const = default;
    };
    std::variant<NotInstalled, Installing, Ready, Failed> value;

    bool operator==(const OnDeviceInstallationState&) const = default;
};

class OnDeviceModelPackageStore final : public OnDeviceSearchAssistantStore {
public:
    static constexpr std::string_view enabledKey = "onDeviceSearchAssistant.enabled.v1";
    static constexpr std::string_view incompleteText = "模型文件不完整，已自动关闭；请删除后重新导入。";
    static constexpr std::string_view incompatibleText = "模型清单不兼容或已损坏，已自动关闭；请删除后重新导入。";
    static constexpr std::string_view integrityText = "模型完整性检查失败，已自动关闭；请删除后重新导入。";
    static constexpr std::string_view downgradePrefix = "本机搜索助手已自动降级：";

    // `defaults` must outlive the store.
    OnDeviceModelPackageStore(platform::Preferences& defaults, std::filesystem::path rootDirectory,
                              OnDeviceModelExpectation expectation = OnDeviceModelExpectation::gteSmallZh(),
                              Executor* checkExecutor = nullptr, Executor* mainExecutor = nullptr);
    ~OnDeviceModelPackageStore() override;

    // <data home>/com.kordel.tavrin/OnDeviceSearchAssistant, given the
    // application-support folder.
    static std::filesystem::path defaultRootDirectory(const std::filesystem::path& applicationSupport);

    bool isEnabled() const override { return isEnabled_.get() && !isChecking_; }
    bool isChecking() const { return isChecking_; }
    std::optional<OnDeviceSearchModelFiles> installedModelFiles() const override;
    void reportAutomaticDowngrade(const std::string& description) override;
    void setOnChange(std::function<void()> callback) override { onChange_ = std::move(callback); }

    const std::filesystem::path& rootDirectory() const { return rootDirectory_; }
    std::filesystem::path packageDirectory() const { return rootDirectory_ / modelDirectoryName_; }
    const std::string& modelDirectoryName() const { return modelDirectoryName_; }

    Observable<OnDeviceInstallationState>& installationState() { return installationState_; }
    Observable<std::optional<std::string>>& statusMessage() { return statusMessage_; }
    Observable<std::optional<std::int64_t>>& installedPackageBytes() { return installedPackageBytes_; }
    Observable<bool>& isEnabledObservable() { return isEnabled_; }

private:
    void refreshInstallationState(Executor* checkExecutor, Executor* mainExecutor);
    void applyVerdict(std::optional<std::string_view> failure, std::int64_t packageBytes);
    // Any thread: they read only their arguments and the disk.
    static std::optional<OnDeviceSearchModelFiles> filesIn(const std::filesystem::path& folder);
    static std::optional<std::string_view> checkPackage(const std::filesystem::path& directory,
                                                        const OnDeviceModelExpectation& expectation,
                                                        std::int64_t& packageBytes);
    void fail(std::string_view message);
    void switchOff();

    platform::Preferences& defaults_;
    std::filesystem::path rootDirectory_;
    OnDeviceModelExpectation expectation_;
    std::string modelDirectoryName_;
    std::function<void()> onChange_;
    Observable<OnDeviceInstallationState> installationState_{OnDeviceInstallationState{}};
    Observable<std::optional<std::string>> statusMessage_;
    Observable<std::optional<std::int64_t>> installedPackageBytes_;
    Observable<bool> isEnabled_{false};
    bool isChecking_ = false;
    // Reset when the store goes, so a verdict that arrives later is dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tavrin
