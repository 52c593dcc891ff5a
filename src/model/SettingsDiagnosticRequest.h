#pragma once
// The settings page's last diagnosis, kept to repeat it: a name, or one item.
// Deliberately without equality: every write of it announces a change.

#include "core/url/Url.h"

#include <string>
#include <variant>

namespace tavrin {

struct SettingsDiagnosticRequest {
    struct Name {
        std::string text;
    };
    struct File {
        Url url;
    };
    std::variant<Name, File> value;
};

}  // namespace tavrin
