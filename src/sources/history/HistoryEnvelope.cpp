/*
 * Converts between the entries array and the plaintext bytes that get sealed. Writing wraps the
 * array and escapes slashes; reading checks the wrapper and hands back the array, leaving the
 * single entries to the caller.
 */
#include "sources/history/HistoryEnvelope.h"

namespace tavrin {

Bytes encodeHistoryEnvelope(nlohmann::json entries) {
    const nlohmann::json envelope{{"schemaVersion", kHistorySchemaVersion}, {"entries", std::move(entries)}};
    // Invalid UTF-8 cannot come from a text field, but must not throw here.
    const std::string text = envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    Bytes bytes;
    bytes.reserve(text.size() + text.size() / 16);
    // For example, "1/2" is stored as "1\/2", which a JSON parser reads as the same string.
    for (char c : text) {
        // A '/' can only stand inside a string: the keys and numbers have none.
        if (c == '/') bytes.push_back('\\');
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    return bytes;
}

std::expected<nlohmann::json, HistoryFailure> decodeHistoryEnvelope(std::span<const std::uint8_t> plaintext) {
    // The last argument turns parser exceptions off, so bad text comes back as a discarded value.
    auto parsed = nlohmann::json::parse(plaintext.begin(), plaintext.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::unexpected(HistoryFailure(HistoryDecodingError{"not a JSON object"}));
    }
    auto version = parsed.find("schemaVersion");
    if (version == parsed.end() || !version->is_number_integer()) {
        return std::unexpected(HistoryFailure(HistoryDecodingError{"schemaVersion"}));
    }
    auto entries = parsed.find("entries");
    if (entries == parsed.end() || !entries->is_array()) {
        return std::unexpected(HistoryFailure(HistoryDecodingError{"entries"}));
    }
    // Checked last, so a version 2 envelope without an entries array is a decoding error, not an
    // unsupported schema.
    if (version->get<std::int64_t>() != kHistorySchemaVersion) {
        return std::unexpected(HistoryFailure(EncryptedHistoryError::unsupportedSchema));
    }
    return std::move(*entries);
}

}  // namespace tavrin
