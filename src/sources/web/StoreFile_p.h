#pragma once
// The JSON file behind the engine and shortcut stores. Private to
// sources/web.
//
// read(): a missing file is "nothing stored yet". A file that cannot be
// read, is not a JSON array, or whose entries do not all decode is never
// treated as empty: it is set aside as a numbered "<name>.broken" copy
// (mode 0600) and removed, and reported as preserved; when the copy could
// not be made the file stays and the store must refuse to write over it.
// write(): creates the folder (0700) and replaces the file atomically with
// mode 0600 (the temporary file has that mode from its creation), as
// pretty-printed JSON with sorted keys and unescaped slashes; a write the
// disk refuses stays pending until it takes it.
// Main thread; blocks on small file I/O.

#include "core/files/FileError.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>

namespace tavrin::web_detail {

struct StoreFileRead {
    enum class State { missing, loaded, preserved };
    State state = State::missing;
    nlohmann::json array;              // the entries when loaded
    bool copiedAside = false;          // whether the ".broken" copy was made
};

class StoreFile {
public:
    explicit StoreFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }

    // `entriesDecode` sees the parsed array and says whether every entry
    // decodes; when it does not, the file is preserved like an unreadable one.
    StoreFileRead read(const std::function<bool(const nlohmann::json&)>& entriesDecode) const;

    std::expected<void, platform::FileError> write(const nlohmann::json& array) const;

    static constexpr std::size_t maximumFileSize = 4 * 1024 * 1024;

private:
    StoreFileRead preserve() const;

    std::filesystem::path path_;
};

}  // namespace tavrin::web_detail
