#pragma once
// One settings pane the desktop offers: its identifier (the case name of
// its `semanticID`, which the desktop's allow-list of panels knows), its
// identity for the language model, the Chinese title shown as the result
// title, and the names matched besides the title.

#include "sources/commands/CloudSystemSettingID.h"

#include <string>
#include <vector>

namespace tavrin {

struct SystemSettingsPanel {
    std::string id;
    CloudSystemSettingID semanticID = CloudSystemSettingID::general;
    std::string title;
    std::vector<std::string> aliases;

    bool operator==(const SystemSettingsPanel&) const = default;
};

}  // namespace tavrin
