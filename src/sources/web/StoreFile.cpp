/*
 * Maps what is on disk to one of three read states, so that a store can tell absent data from
 * damaged data before it writes.
 */
#include "sources/web/StoreFile_p.h"

#include "core/base/Bytes.h"
#include "core/files/Files.h"

namespace tavrin::web_detail {

StoreFileRead StoreFile::preserve() const {
    StoreFileRead result;
    result.state = StoreFileRead::State::preserved;
    result.copiedAside = platform::setAsideDamagedFile(path_, ".broken", 0600).has_value();
    return result;
}

StoreFileRead StoreFile::read(const std::function<bool(const nlohmann::json&)>& entriesDecode) const {
    const auto bytes = platform::readFile(path_, maximumFileSize);
    if (!bytes) {
        if (bytes.error() == platform::FileError::notFound) return {};
        // Any error other than a missing file takes the damaged-file path.
        return preserve();
    }
    nlohmann::json parsed = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, /*allow_exceptions=*/false);
    // The callback runs last, so it can rely on receiving an array.
    if (parsed.is_discarded() || !parsed.is_array() || !entriesDecode(parsed)) return preserve();
    StoreFileRead result;
    result.state = StoreFileRead::State::loaded;
    result.array = std::move(parsed);
    return result;
}

std::expected<void, platform::FileError> StoreFile::write(const nlohmann::json& array) const {
    // With the replace handler, malformed UTF-8 becomes a replacement character; the default
    // handler would throw.
    const std::string text = array.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    return platform::writeFileAtomicallyOrLater(path_, bytesOf(text), 0600);
}

}  // namespace tavrin::web_detail
