/*
 * Converts folder lists to stored JSON text and back. Decoding goes element by element and gives
 * up on the whole list at the first element it cannot read, so a caller gets either every folder
 * or nothing.
 */
#include "sources/files/ScopedFolder.h"

#include "core/crypto/Base64.h"
#include "core/text/Utf8.h"

#include <nlohmann/json.hpp>

namespace tavrin {
namespace {

// Null stands for both a missing key and a value that is not a string. The pointer reaches into
// `object` and must not outlive it.
const std::string* stringMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return nullptr;
    return &found->get_ref<const std::string&>();
}

std::optional<ScopedFolder> decodeFolder(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    const auto* id = stringMember(object, "id");
    const auto* bookmark = stringMember(object, "bookmarkData");
    const auto* path = stringMember(object, "fallbackPath");
    if (!id || !bookmark || !path) return std::nullopt;
    auto uuid = Uuid::fromString(*id);
    auto bytes = base64Decode(*bookmark);
    if (!uuid || !bytes) return std::nullopt;
    return ScopedFolder{*uuid, std::move(*bytes), *path};
}

}  // namespace

std::string encodeScopedFolders(const std::vector<ScopedFolder>& folders) {
    // ordered_json keeps the keys in the order written below; plain json would sort them by name.
    auto array = nlohmann::ordered_json::array();
    for (const auto& folder : folders) {
        // dump() throws on invalid UTF-8, so the path has to pass through lossyUtf8 first.
        array.push_back({{"id", folder.id.toString()},
                         {"bookmarkData", base64Encode(folder.bookmarkData)},
                         {"fallbackPath", lossyUtf8(folder.fallbackPath)}});
    }
    return array.dump();
}

std::optional<std::vector<ScopedFolder>> decodeScopedFolders(std::span<const std::uint8_t> json) {
    // With `false` for exceptions, malformed text gives a discarded value instead of a throw.
    const auto parsed = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return std::nullopt;
    std::vector<ScopedFolder> folders;
    folders.reserve(parsed.size());
    for (const auto& element : parsed) {
        auto folder = decodeFolder(element);
        if (!folder) return std::nullopt;
        folders.push_back(std::move(*folder));
    }
    return folders;
}

}  // namespace tavrin
