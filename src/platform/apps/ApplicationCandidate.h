#pragma once
// One application the platform offers the catalog for registration, with the
// conditions the catalog applies while it builds its list:
//
//   expectedBundleIdentifier  register only when the bundle's identifier
//                             equals it ignoring case (system applications
//                             found through a resolver)
//   titleOverride             a title that replaces the bundle's own names
//                             (an input method listed through its settings
//                             application)
//   extraAliases              names added to the bundle's own
//   requiresNewIdentifier     register only when no application already in
//                             the list has the same identifier ignoring case
//   inputMethodIdentifier     the input method this candidate stands for; the
//                             catalog adds that input method's built-in aliases
//
// A plain value; any thread.

#include "platform/apps/ApplicationBundle.h"

#include <optional>
#include <string>
#include <vector>

namespace tavrin::platform {

struct ApplicationCandidate {
    ApplicationBundle bundle;
    std::optional<std::string> expectedBundleIdentifier;
    std::optional<std::string> titleOverride;
    std::vector<std::string> extraAliases;
    bool requiresNewIdentifier = false;
    std::optional<std::string> inputMethodIdentifier;

    bool operator==(const ApplicationCandidate&) const = default;
};

}  // namespace tavrin::platform
