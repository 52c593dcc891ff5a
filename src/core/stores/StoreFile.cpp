/*
 * Gives the stores one way to locate, read, replace, delete and set aside their file. Reading,
 * writing and deleting accept an empty path and succeed without touching the disk, so a store
 * without a file needs no special case.
 */
#include "core/stores/StoreFile_p.h"

#include "core/files/DataFolders.h"
#include "core/files/Files.h"

namespace tavrin::stores_detail {
namespace fs = std::filesystem;
using platform::FileError;

fs::path defaultStoreFile(const platform::DataFolders& folders, std::string_view name) {
    if (!folders.dataHome().empty()) return folders.applicationSupport() / fs::path(std::string(name));
    auto temporary = folders.ensurePrivateTemporary();
    // The empty path returned here is what makes the later calls memory only.
    if (!temporary) return {};
    return *temporary / fs::path(std::string(name));
}

std::expected<std::optional<Bytes>, FileError> readStoreFile(const fs::path& file, std::size_t maxBytes) {
    if (file.empty()) return std::optional<Bytes>();
    auto bytes = platform::readFile(file, maxBytes);
    if (bytes) return std::optional<Bytes>(std::move(*bytes));
    // A missing file is a success without bytes; as an error it would send PinnedResultStore::load
    // into setting aside a file that is not there.
    if (bytes.error() == FileError::notFound) return std::optional<Bytes>();
    return std::unexpected(bytes.error());
}

bool setAsideBrokenFile(const fs::path& file) { return platform::setAsideDamagedFile(file, ".broken").has_value(); }

std::expected<void, FileError> writeStoreFile(const fs::path& file, const Bytes& bytes) {
    if (file.empty()) return {};
    return platform::writeFileAtomicallyOrLater(file, bytes, 0600);
}

std::expected<void, FileError> removeStoreFile(const fs::path& file) {
    if (file.empty()) return {};
    auto removed = platform::removeFile(file);
    if (!removed && removed.error() != FileError::notFound) return removed;
    return {};
}

}  // namespace tavrin::stores_detail
