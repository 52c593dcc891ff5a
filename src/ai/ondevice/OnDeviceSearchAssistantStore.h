#pragma once
// The installed on-device model package and the user's switch for it
// ("onDeviceSearchAssistant.enabled.v1"). Main thread only.

#include "ai/ondevice/OnDeviceSearchModelFiles.h"

#include <functional>
#include <optional>
#include <string>

namespace tavrin {

class OnDeviceSearchAssistantStore {
public:
    virtual ~OnDeviceSearchAssistantStore() = default;

    virtual bool isEnabled() const = 0;
    // The package's files, or none unless all three exist.
    virtual std::optional<OnDeviceSearchModelFiles> installedModelFiles() const = 0;
    // Sets the status line to "本机搜索助手已自动降级：" + the description;
    // the switch stays on.
    virtual void reportAutomaticDowngrade(const std::string& description) = 0;
    // Called after the installation state or the switch changed; replaces
    // any earlier callback.
    virtual void setOnChange(std::function<void()> callback) = 0;
};

}  // namespace tavrin
