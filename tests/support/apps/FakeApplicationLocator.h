#pragma once
// A scripted list of installed applications. `calls` counts the scans, so a
// test can tell a cached answer from a fresh one.

#include "platform/apps/ApplicationLocating.h"

#include <utility>
#include <vector>

namespace tavrin::testing {

class FakeApplicationLocator : public platform::ApplicationLocating {
public:
    std::vector<platform::ApplicationCandidate> candidates;
    // The applications folders it reports (none unless a test sets them).
    std::vector<std::string> folders;
    int calls = 0;

    std::vector<std::string> applicationFolders() const override { return folders; }

    std::vector<platform::ApplicationCandidate> locateApplications() override {
        ++calls;
        return candidates;
    }

    // A desktop-entry-like application at /usr/share/applications/<id>.
    platform::ApplicationCandidate& add(std::string id, std::string name, std::vector<std::string> otherNames = {}) {
        platform::ApplicationBundle bundle;
        bundle.path = "/usr/share/applications/" + id;
        bundle.resolvedPath = bundle.path;
        bundle.bundleIdentifier = std::move(id);
        bundle.localizedDisplayName = name;
        bundle.displayName = std::move(name);
        bundle.otherNames = std::move(otherNames);
        candidates.push_back({std::move(bundle), std::nullopt, std::nullopt, {}, false, std::nullopt});
        return candidates.back();
    }
};

}  // namespace tavrin::testing
