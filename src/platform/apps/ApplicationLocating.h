#pragma once
// The platform's list of installed applications, in the order the catalog
// registers them. The catalog calls it from its own serial executor; an
// implementation may block on the disk and must never fail: what it cannot
// read it leaves out (and may report through its own diagnostics).

#include "platform/apps/ApplicationCandidate.h"

#include <vector>

namespace tavrin::platform {

class ApplicationLocating {
public:
    virtual ~ApplicationLocating() = default;
    virtual std::vector<ApplicationCandidate> locateApplications() = 0;
};

}  // namespace tavrin::platform
