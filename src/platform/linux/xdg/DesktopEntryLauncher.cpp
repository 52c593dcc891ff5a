#include "platform/linux/xdg/DesktopEntryLauncher.h"

#include "platform/linux/xdg/DesktopEntry.h"
#include "platform/linux/xdg/DetachedProcess.h"

#include <fstream>
#include <iterator>

namespace tavrin::platform {

DesktopEntryLauncher::DesktopEntryLauncher(LocaleNames locale, Spawn spawn)
    : locale_(std::move(locale)), spawn_(std::move(spawn)) {
    if (!spawn_) spawn_ = [](const std::vector<std::string>& argv, const std::string& dir) { return spawnDetached(argv, dir); };
}

std::expected<void, LaunchError> DesktopEntryLauncher::launch(const std::string& applicationPath,
                                                              const std::vector<std::string>& targets) {
    lastExecError_.reset();
    std::ifstream in(applicationPath, std::ios::binary);
    if (!in) return std::unexpected(LaunchError::unreadableEntry);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto entry = DesktopEntry::parse(bytes);
    if (!entry) return std::unexpected(LaunchError::unreadableEntry);
    const auto exec = entry->raw("Exec");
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
    const std::string directory = entry->string("Path").value_or("");
    for (const auto& argv : *commands) {
        if (auto started = spawn_(argv, directory); !started) return started;
    }
    return {};
}

}  // namespace tavrin::platform
