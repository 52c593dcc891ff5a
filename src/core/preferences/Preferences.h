#pragma once
// User defaults: small named values that survive restarts.
//
// Values are JSON values; the typed accessors read a value of the wrong type
// as absent, the way a typed defaults read does. Binary values (`data`) are
// kept as strict Base64 text. Main thread only unless an implementation says
// otherwise; writes are persisted before the call returns or reported through
// `lastError()` by the implementation.

#include "core/base/Bytes.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::platform {

class Preferences {
public:
    virtual ~Preferences() = default;

    virtual std::optional<nlohmann::json> value(std::string_view key) const = 0;
    virtual void setValue(std::string_view key, nlohmann::json value) = 0;
    virtual void remove(std::string_view key) = 0;

    std::optional<std::string> string(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<Bytes> data(std::string_view key) const;

    void setString(std::string_view key, std::string_view v) { setValue(key, std::string(v)); }
    void setBoolean(std::string_view key, bool v) { setValue(key, v); }
    void setInteger(std::string_view key, std::int64_t v) { setValue(key, v); }
    void setNumber(std::string_view key, double v) { setValue(key, v); }
    void setData(std::string_view key, const Bytes& v);
};

}  // namespace tavrin::platform
