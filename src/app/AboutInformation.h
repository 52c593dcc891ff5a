#pragma once
// The version, build and copyright line the About page shows, read from the
// application's information (text keys, values of any JSON type):
// "CFBundleShortVersionString", "CFBundleVersion", "NSHumanReadableCopyright".
// A value that is missing, not text or only whitespace falls back: "未知"
// for version and build, a neutral all-rights-reserved sentence for the
// copyright. Never fails. Pure.

#include <nlohmann/json.hpp>

#include <string>

namespace tavrin {

struct AboutInformation {
    static constexpr const char* kUnknown = "未知";
    static constexpr const char* kNeutralCopyright = "保留所有权利。";

    std::string version;
    std::string build;
    std::string copyright;

    bool operator==(const AboutInformation&) const = default;

    static AboutInformation from(const nlohmann::json& info);
    // This build's own information (the project version).
    static nlohmann::json applicationInfo();
};

}  // namespace tavrin
