/*
 * Keeps preferences in a map and counts the calls that change them, so tests need no real
 * settings.
 */
#include "support/FakePreferences.h"

namespace tavrin::testing {

std::optional<nlohmann::json> FakePreferences::value(std::string_view key) const {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

void FakePreferences::setValue(std::string_view key, nlohmann::json value) {
    values[std::string(key)] = std::move(value);
    ++writeCount;
}

void FakePreferences::remove(std::string_view key) {
    auto it = values.find(key);
    if (it != values.end()) values.erase(it);
    // Counts even when the key was absent and nothing was erased.
    ++writeCount;
}

}  // namespace tavrin::testing
