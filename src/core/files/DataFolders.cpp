#include "core/files/DataFolders.h"

#include "core/files/Files.h"
#include "core/files/XdgEnvironment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace tavrin::platform {
namespace fs = std::filesystem;
namespace {

constexpr const char* kBundleIdentifier = "com.kordel.tavrin";

// Without a home folder the data and settings folders stay relative, and
// ensure() refuses them: never the root's or the working folder's.
fs::path homeFolder() { return userHomeDirectory(); }

std::expected<fs::path, FileError> ensure(const fs::path& folder) {
    if (!folder.is_absolute()) return std::unexpected(FileError::notFound);
    auto made = createFolders(folder, 0700);
    if (!made) return std::unexpected(made.error());
    return folder;
}

}  // namespace

DataFolders::DataFolders(fs::path dataHome, fs::path configHome, fs::path runtimeDir, fs::path temporaryRoot)
    : dataHome_(std::move(dataHome)),
      configHome_(std::move(configHome)),
      runtimeDir_(std::move(runtimeDir)),
      temporaryRoot_(std::move(temporaryRoot)) {}

DataFolders DataFolders::fromEnvironment() {
    fs::path data = absolutePathFromEnvironment("XDG_DATA_HOME");
    if (data.empty()) data = homeFolder() / ".local" / "share";
    fs::path config = absolutePathFromEnvironment("XDG_CONFIG_HOME");
    if (config.empty()) config = homeFolder() / ".config";
    fs::path temporary = absolutePathFromEnvironment("TMPDIR");
    if (temporary.empty()) temporary = "/tmp";
    return DataFolders(std::move(data), std::move(config), absolutePathFromEnvironment("XDG_RUNTIME_DIR"),
                       std::move(temporary));
}

fs::path DataFolders::applicationSupport() const { return dataHome_ / kBundleIdentifier; }
fs::path DataFolders::tavrinSupport() const { return dataHome_ / "Tavrin"; }
fs::path DataFolders::configuration() const { return configHome_ / kBundleIdentifier; }

fs::path DataFolders::privateTemporary() const {
    if (!runtimeDir_.empty()) return runtimeDir_ / kBundleIdentifier;
    return temporaryRoot_ / (std::string(kBundleIdentifier) + "-" + std::to_string(::getuid()));
}

std::expected<fs::path, FileError> DataFolders::ensureApplicationSupport() const { return ensure(applicationSupport()); }
std::expected<fs::path, FileError> DataFolders::ensureTavrinSupport() const { return ensure(tavrinSupport()); }
std::expected<fs::path, FileError> DataFolders::ensureConfiguration() const { return ensure(configuration()); }

std::expected<fs::path, FileError> DataFolders::ensurePrivateTemporary() const {
    const fs::path folder = privateTemporary();
    auto made = createFolders(folder, 0700);
    if (!made) return std::unexpected(made.error());
    // In a shared /tmp another user may have made the folder first, or put a
    // link there: use it only when it is a real folder of ours, closed to others.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return std::unexpected(fileErrorFromErrno(errno));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        return std::unexpected(FileError::unsafeFolder);
    }
    return folder;
}

}  // namespace tavrin::platform
