/*
 * Builds the typed reads on the virtual value(), so an implementation supplies only untyped
 * storage. Each read fetches the JSON value once, checks its type and then extracts it, so a
 * missing key and a value of another type both come back as nullopt. Binary data goes through
 * string() and Base64 text.
 */
#include "core/preferences/Preferences.h"

#include "core/crypto/Base64.h"

namespace tavrin::platform {

std::optional<std::string> Preferences::string(std::string_view key) const {
    auto v = value(key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<bool> Preferences::boolean(std::string_view key) const {
    auto v = value(key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

std::optional<std::int64_t> Preferences::integer(std::string_view key) const {
    auto v = value(key);
    // Stricter than number(): a stored 3.0 is a floating-point JSON value and reads as absent
    // here, whereas number() also accepts a stored integer 3.
    if (!v || !v->is_number_integer()) return std::nullopt;
    return v->get<std::int64_t>();
}

std::optional<double> Preferences::number(std::string_view key) const {
    auto v = value(key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

std::optional<Bytes> Preferences::data(std::string_view key) const {
    auto text = string(key);
    if (!text) return std::nullopt;
    return base64Decode(*text);
}

void Preferences::setData(std::string_view key, const Bytes& v) { setValue(key, base64Encode(v)); }

}  // namespace tavrin::platform
