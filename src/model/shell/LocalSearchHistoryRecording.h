#pragma once
// The part of the encrypted search history the model writes to.
// Main thread only; writes are queued by the history store.

#include "core/results/SearchMode.h"

#include <string_view>

namespace tavrin {

class LocalSearchHistoryRecording {
public:
    virtual ~LocalSearchHistoryRecording() = default;

    // Local mode, no calculation shown and a query not empty once trimmed.
    virtual bool shouldRecord(SearchMode mode, std::string_view query, bool isShowingCalculation) const = 0;
    virtual void recordQuery(std::string_view query) = 0;
};

}  // namespace tavrin
