#pragma once
// Starts the application of a desktop entry: reads the entry at the given
// path, expands its Exec value into argument vectors (ExecCommandLine.h)
// and starts each one detached in the entry's Path folder (DetachedProcess.h).
// No shell is involved at any point.
//
// "Terminal=true" runs each vector inside the user's terminal emulator
// (TerminalEmulator.h); with no terminal installed the launch fails as
// `notFound`. "DBusActivatable=true" asks the session bus to start the
// application (DBusApplicationActivation.h); when that call fails, an entry
// that also has Exec is started from it.
//
// Blocks briefly on the disk and on fork; any thread.

#include "platform/apps/ApplicationLaunching.h"
#include "platform/linux/xdg/DBusApplicationActivation.h"
#include "platform/linux/xdg/ExecCommandLine.h"
#include "platform/linux/xdg/LocaleNames.h"

#include <functional>
#include <optional>

namespace tavrin::platform {

class DesktopEntryLauncher : public ApplicationLaunching {
public:
    using Spawn = std::function<std::expected<void, LaunchError>(const std::vector<std::string>& argv,
                                                                  const std::string& workingDirectory)>;

    using FindTerminal = std::function<std::optional<std::vector<std::string>>()>;
    using ActivateOnBus = std::function<std::expected<void, LaunchError>(const DBusApplicationAddress& address,
                                                                         const std::vector<std::string>& targets)>;

    // `spawn` defaults to spawnDetached, `findTerminal` to the installed
    // terminal of terminalCommandPrefix, `activate` to activateDBusApplication.
    explicit DesktopEntryLauncher(LocaleNames locale = LocaleNames::fromEnvironment(), Spawn spawn = {},
                                  FindTerminal findTerminal = {}, ActivateOnBus activate = {});

    std::expected<void, LaunchError> launch(const std::string& applicationPath,
                                            const std::vector<std::string>& targets) override;

    // The refused Exec value's reason after a `badExec` failure.
    std::optional<ExecError> lastExecError() const { return lastExecError_; }

private:
    LocaleNames locale_;
    Spawn spawn_;
    FindTerminal findTerminal_;
    ActivateOnBus activate_;
    std::optional<ExecError> lastExecError_;
};

}  // namespace tavrin::platform
