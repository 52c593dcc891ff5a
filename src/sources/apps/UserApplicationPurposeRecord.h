#pragma once
// What the user says one installed application is for. `id` is the
// application's "app:" id, or its hashed persistence key when that id holds
// a path (so that no path is stored in clear). A plain value; any thread.

#include <string>
#include <vector>

namespace tavrin {

struct UserApplicationPurposeRecord {
    std::string id;
    std::string purposeTitle;
    std::vector<std::string> phrases;

    bool operator==(const UserApplicationPurposeRecord&) const = default;
};

}  // namespace tavrin
