#pragma once
// In-memory user defaults for tests.

#include "core/preferences/Preferences.h"

#include <map>

namespace tavrin::testing {

class FakePreferences : public platform::Preferences {
public:
    std::optional<nlohmann::json> value(std::string_view key) const override;
    void setValue(std::string_view key, nlohmann::json value) override;
    void remove(std::string_view key) override;

    // The transparent comparison lets a string_view be looked up without building a string.
    std::map<std::string, nlohmann::json, std::less<>> values;

    int writeCount = 0;
};

}  // namespace tavrin::testing
