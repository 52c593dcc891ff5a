#pragma once
// The part of the encrypted calculation history the model writes to.
// Main thread only; writes are queued by the history store.

#include "sources/calculator/CalculationPresentation.h"

#include <string_view>

namespace tavrin {

class CalculationHistoryRecording {
public:
    virtual ~CalculationHistoryRecording() = default;

    virtual void recordCalculation(std::string_view query, const CalculationPresentation& presentation) = 0;
};

}  // namespace tavrin
