#pragma once
// Lists application bundles ("*.app" folders with an Info.plist) the way a
// bundle-based system lays them out:
//
//   1. application folders ("/Applications", "/System/Applications",
//      "~/Applications" unless given), walked recursively without entering
//      bundles or hidden files; every "*.app" (any case) is offered;
//   2. input-method folders, direct children sorted by path: a symbolic link
//      is skipped; an input method that ships a settings application in
//      "Contents/Applications" (named with a settings word and none of the
//      helper, updater or installer words, not background-only, with an
//      executable) is offered as that application under the input method's
//      title and names; otherwise the input method itself when it is not
//      background-only and has an executable. Both require a new identifier;
//   3. the resolver's "com.apple.finder" and "com.apple.Safari", each
//      expecting that identifier.
// Each offered bundle must resolve (symbolic links followed) to a folder
// ending in ".app" whose Info.plist opens; the rest is left out silently.
//
// Not thread-safe; blocks on the disk; never fails.

#include "platform/apps/ApplicationLocating.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::platform {

class BundleApplicationLocator : public ApplicationLocating {
public:
    struct Options {
        std::optional<std::vector<std::filesystem::path>> applicationRoots;
        std::vector<std::filesystem::path> inputMethodRoots;
        std::function<std::optional<std::filesystem::path>(const std::string& bundleIdentifier)> systemApplicationResolver;
        std::filesystem::path home;  // for "~/Applications"
    };

    explicit BundleApplicationLocator(Options options) : options_(std::move(options)) {}
    std::vector<ApplicationCandidate> locateApplications() override;

    // The settings-companion name rule (exposed for tests).
    static bool isSettingsCompanion(const ApplicationBundle& bundle, const std::filesystem::path& url);

private:
    Options options_;
};

}  // namespace tavrin::platform
