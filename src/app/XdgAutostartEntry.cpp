/*
 * Turns starting at login on and off by writing or deleting one desktop entry in the autostart
 * folder under the configuration home. The file itself is the only record: status reads it afresh
 * on each call, so edits made by other programs show up. Registering replaces the whole file,
 * which also clears a line that had disabled it.
 */
#include "app/XdgAutostartEntry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace tavrin {

namespace {

std::string quotedExec(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        // A percent sign starts a field code in an Exec line, so it is doubled: /opt/50%/app
        // becomes "/opt/50%%/app".
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool hasLine(const std::string& text, std::string_view line) {
    std::istringstream lines(text);
    for (std::string current; std::getline(lines, current);) {
        if (current == line) return true;
    }
    return false;
}

std::expected<void, std::string> failure(const char* sentence) { return std::unexpected(std::string(sentence)); }

}  // namespace

XdgAutostartEntry::XdgAutostartEntry(std::filesystem::path configHome, std::filesystem::path executable)
    : configHome_(std::move(configHome)), executable_(std::move(executable)) {}

std::filesystem::path XdgAutostartEntry::file() const { return configHome_ / "autostart" / kFileName; }

std::string XdgAutostartEntry::entryText(const std::filesystem::path& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Lomantis\n"
           "Name[zh_CN]=岚衡\n"
           "Exec=" + quotedExec(executable.string()) + "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

LoginItemService::Status XdgAutostartEntry::status() const {
    std::error_code error;
    if (!std::filesystem::exists(file(), error)) return Status::notRegistered;
    const std::string text = readFile(file());
    // Whole lines are compared, so the same words inside a longer line do not match.
    if (hasLine(text, "Hidden=true") || hasLine(text, "X-GNOME-Autostart-enabled=false")) {
        return Status::requiresApproval;
    }
    return Status::enabled;
}

std::expected<void, std::string> XdgAutostartEntry::registerItem() {
    std::error_code error;
    std::filesystem::create_directories(file().parent_path(), error);
    if (error) return std::unexpected("无法创建自动启动文件夹。");
    // The temporary file sits in the same folder so that rename can replace the entry in one step;
    // a reader finds the old text or the complete new one.
    const std::filesystem::path temporary = file().string() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return failure("无法写入自动启动项。");
    const std::string text = entryText(executable_);
    // A short write counts as failure, and fsync comes before the rename so that the new name does
    // not reach the disk ahead of its contents.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), file().c_str()) != 0) {
        auto result = failure("无法写入自动启动项。");
        ::unlink(temporary.c_str());
        return result;
    }
    return {};
}

std::expected<void, std::string> XdgAutostartEntry::unregisterItem() {
    // An entry that is already absent counts as success, so unregistering twice does no harm.
    if (::unlink(file().c_str()) != 0 && errno != ENOENT) return failure("无法删除自动启动项。");
    return {};
}

}  // namespace tavrin
