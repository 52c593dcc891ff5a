#pragma once
// One installed application offered to the on-device assistant, described
// in words it can compare with a request. A plain value; any thread.

#include "core/url/Url.h"

#include <string>

namespace tavrin {

struct OnDeviceApplicationCandidate {
    std::string id;
    std::string title;
    Url url;
    std::string semanticDescription;

    bool operator==(const OnDeviceApplicationCandidate&) const = default;
};

}  // namespace tavrin
