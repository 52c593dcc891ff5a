#pragma once
// What the intent-V2 resolution decided for a query, as a summary the panel
// shows. Compared by value.

#include <string>

namespace tavrin {

struct IntentDecisionV2 {
    std::string intent;   // the decided intent's name
    std::string target;   // what it acts on, grounded in the query
    std::string summary;  // the user-visible explanation

    bool operator==(const IntentDecisionV2&) const = default;
};

}  // namespace tavrin
