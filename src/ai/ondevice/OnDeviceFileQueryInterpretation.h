#pragma once
// The on-device assistant's reading of a query as a file query: the intent
// the local search runs, and how close the query came to the format's
// positive and negative prototype sentences. A plain value.

#include "sources/files/LocalNameSearchIntent.h"

namespace tavrin {

struct OnDeviceFileQueryInterpretation {
    LocalNameSearchIntent intent;
    double positiveSimilarity = 0;
    double negativeSimilarity = 0;

    bool operator==(const OnDeviceFileQueryInterpretation&) const = default;
};

}  // namespace tavrin
