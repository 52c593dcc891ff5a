#pragma once
// Where Lomantis keeps its files (the XDG base-directory folders).
//
//   dataHome      $XDG_DATA_HOME, or ~/.local/share when unset or relative
//   configHome    $XDG_CONFIG_HOME, or ~/.config
// where ~ is userHomeDirectory(); without one those folders are relative
// and every `ensure...` call fails (notFound).
//   runtimeDir    $XDG_RUNTIME_DIR (may be empty)
//
// applicationSupport()  <dataHome>/com.kordel.tavrin   usage, pins, on-device model
// tavrinSupport()       <dataHome>/Tavrin              snippets, histories, vault, ...
// configuration()       <configHome>/com.kordel.tavrin  user defaults
// privateTemporary()    <runtimeDir>/com.kordel.tavrin, or, without a runtime
//                       folder, <tmp>/com.kordel.tavrin-<uid>
//
// The two data sub-folders are distinct on purpose: stores keep the one their
// file has always lived in. Every `ensure...` call creates the folder with
// mode 0700 when it is missing; `ensurePrivateTemporary()` also refuses a
// folder that is a symbolic link, belongs to another user or is open to
// others, since it may sit in a shared /tmp. A value type; any thread.

#include "core/files/FileError.h"

#include <expected>
#include <filesystem>

namespace tavrin::platform {

class DataFolders {
public:
    DataFolders(std::filesystem::path dataHome, std::filesystem::path configHome,
                std::filesystem::path runtimeDir, std::filesystem::path temporaryRoot);

    // Reads HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR and TMPDIR.
    static DataFolders fromEnvironment();

    std::filesystem::path applicationSupport() const;
    std::filesystem::path tavrinSupport() const;
    std::filesystem::path configuration() const;
    std::filesystem::path privateTemporary() const;

    std::expected<std::filesystem::path, FileError> ensureApplicationSupport() const;
    std::expected<std::filesystem::path, FileError> ensureTavrinSupport() const;
    std::expected<std::filesystem::path, FileError> ensureConfiguration() const;
    std::expected<std::filesystem::path, FileError> ensurePrivateTemporary() const;

    const std::filesystem::path& dataHome() const { return dataHome_; }
    const std::filesystem::path& configHome() const { return configHome_; }

private:
    std::filesystem::path dataHome_;
    std::filesystem::path configHome_;
    std::filesystem::path runtimeDir_;
    std::filesystem::path temporaryRoot_;
};

}  // namespace tavrin::platform
