#pragma once
// One application the on-device assistant suggests, with its similarity.

#include "sources/apps/OnDeviceApplicationCandidate.h"

namespace tavrin {

struct OnDeviceSearchSuggestion {
    OnDeviceApplicationCandidate candidate;
    double similarity = 0;

    bool operator==(const OnDeviceSearchSuggestion&) const = default;
};

}  // namespace tavrin
