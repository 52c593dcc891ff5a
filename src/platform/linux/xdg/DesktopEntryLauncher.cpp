/*
 * Reads one desktop entry and starts its application, over the session bus or from its Exec line.
 * launch parses the file, tries the bus first when DBusActivatable is true, and otherwise, or
 * after a failed call, expands Exec into argument vectors and spawns them in order.
 */
#include "platform/linux/xdg/DesktopEntryLauncher.h"

#include "platform/linux/xdg/DesktopEntry.h"
#include "platform/linux/xdg/DetachedProcess.h"
#include "platform/linux/xdg/TerminalEmulator.h"

#include <fstream>
#include <iterator>

namespace tavrin::platform {

DesktopEntryLauncher::DesktopEntryLauncher(LocaleNames locale, Spawn spawn, FindTerminal findTerminal,
                                           ActivateOnBus activate)
    : locale_(std::move(locale)), spawn_(std::move(spawn)), findTerminal_(std::move(findTerminal)),
      activate_(std::move(activate)) {
    // An empty std::function is replaced here, because launch calls all three without testing them
    // and an empty one would throw std::bad_function_call.
    if (!spawn_) spawn_ = [](const std::vector<std::string>& argv, const std::string& dir) { return spawnDetached(argv, dir); };
    if (!findTerminal_) findTerminal_ = [] { return terminalCommandPrefix(findExecutable); };
    if (!activate_) {
        activate_ = [](const DBusApplicationAddress& address, const std::vector<std::string>& targets) {
            return activateDBusApplication(address, targets);
        };
    }
}

std::expected<void, LaunchError> DesktopEntryLauncher::launch(const std::string& applicationPath,
                                                              const std::vector<std::string>& targets) {
    // Cleared first, so a reason from an earlier launch cannot outlive a later one that fails
    // differently.
    lastExecError_.reset();
    std::ifstream in(applicationPath, std::ios::binary);
    if (!in) return std::unexpected(LaunchError::unreadableEntry);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto entry = DesktopEntry::parse(bytes);
    if (!entry) return std::unexpected(LaunchError::unreadableEntry);
    const auto exec = entry->raw("Exec");
    if (entry->boolean("DBusActivatable") == true) {
        const auto address = dbusApplicationAddress(applicationPath);
        // Starts out as a failure, so a path that yields no bus address is handled like a failed
        // call.
        std::expected<void, LaunchError> activated = std::unexpected(LaunchError::unreadableEntry);
        if (address) activated = activate_(*address, targets);
        if (activated || !exec) return activated;
    }
    if (!exec) return std::unexpected(LaunchError::unreadableEntry);

    ExecContext context;
    context.name = entry->localeString("Name", locale_).value_or("");
    context.icon = entry->string("Icon").value_or("");
    context.desktopFilePath = applicationPath;
    context.targets = targets;
    const auto commands = expandExecCommand(*exec, context);
    if (!commands) {
        lastExecError_ = commands.error();
        return std::unexpected(LaunchError::badExec);
    }
    // The terminal is looked up before anything is spawned, so a missing one fails the launch with
    // nothing started.
    std::optional<std::vector<std::string>> terminal;
    if (entry->boolean("Terminal") == true) {
        terminal = findTerminal_();
        if (!terminal) return std::unexpected(LaunchError::notFound);
    }
    const std::string directory = entry->string("Path").value_or("");
    // The first failure ends the loop; processes started before it are left running.
    for (const auto& argv : *commands) {
        auto started = terminal ? spawn_(inTerminal(*terminal, argv), directory) : spawn_(argv, directory);
        if (!started) return started;
    }
    return {};
}

}  // namespace tavrin::platform
