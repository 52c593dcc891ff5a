#pragma once
// One built-in profile of a kind of application: what it is for and the
// ways a user may ask for it. Plain values; the table is in
// BuiltInApplicationProfiles.cpp.

#include <string>
#include <vector>

namespace tavrin {

struct ApplicationCapability {
    std::string title;                 // shown in reasons ("功能相关：" + title)
    std::vector<std::string> phrases;  // how a user may say it

    bool operator==(const ApplicationCapability&) const = default;
};

struct ApplicationProfile {
    std::vector<std::string> bundleIdentifiers;  // case as written
    std::string category;
    std::string summary;
    std::vector<ApplicationCapability> capabilities;
    std::string source;

    bool operator==(const ApplicationProfile&) const = default;
};

// The 42 profiles in table order, built once, thread-safely.
const std::vector<ApplicationProfile>& builtInApplicationProfiles();

// "岚衡内置应用资料表 v2", every profile's `source`.
inline constexpr int applicationProfileTableVersion = 2;
std::string applicationProfileSourceText();

}  // namespace tavrin
