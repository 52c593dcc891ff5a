#pragma once
// The value of a registered property as a generic view layer sees it: the few
// shapes a view binds to, plus JSON for small records. Result lists do not go
// through here (they have their own list adapter keyed by result id).
//
// toPropertyValue() converts the common C++ types; fromPropertyValue<T>()
// converts back for writable properties and refuses a value of another shape
// (integers and doubles convert into each other only when exact).

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavrin {

using PropertyValue = std::variant<std::monostate,  // absent
                                   bool,
                                   std::int64_t,
                                   double,
                                   std::string,
                                   std::vector<std::string>,
                                   nlohmann::json>;

inline PropertyValue toPropertyValue(bool value) { return value; }
template <std::integral Integer>
    requires(!std::same_as<Integer, bool>)
PropertyValue toPropertyValue(Integer value) {
    return static_cast<std::int64_t>(value);
}
inline PropertyValue toPropertyValue(double value) { return value; }
inline PropertyValue toPropertyValue(std::string value) { return value; }
inline PropertyValue toPropertyValue(std::string_view value) { return std::string(value); }
inline PropertyValue toPropertyValue(const char* value) { return std::string(value); }
inline PropertyValue toPropertyValue(std::vector<std::string> value) { return value; }
inline PropertyValue toPropertyValue(nlohmann::json value) { return value; }
template <class T>
PropertyValue toPropertyValue(const std::optional<T>& value) {
    return value ? toPropertyValue(*value) : PropertyValue();
}

namespace detail {
std::optional<std::int64_t> exactInteger(const PropertyValue& value);
std::optional<double> exactDouble(const PropertyValue& value);
}  // namespace detail

template <class T>
std::optional<T> fromPropertyValue(const PropertyValue& value) {
    if constexpr (std::same_as<T, bool> || std::same_as<T, std::string> ||
                  std::same_as<T, std::vector<std::string>> || std::same_as<T, nlohmann::json>) {
        if (auto* held = std::get_if<T>(&value)) return *held;
        return std::nullopt;
    } else if constexpr (std::integral<T>) {
        auto integer = detail::exactInteger(value);
        if (!integer || !std::in_range<T>(*integer)) return std::nullopt;
        return static_cast<T>(*integer);
    } else if constexpr (std::floating_point<T>) {
        auto real = detail::exactDouble(value);
        if (!real) return std::nullopt;
        return static_cast<T>(*real);
    } else {
        static_assert(sizeof(T) == 0, "no PropertyValue conversion for this type");
    }
}

}  // namespace tavrin
