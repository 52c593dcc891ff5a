#pragma once
// What the content area between header and footer shows. AI mode shows the
// conversation and nothing else. Otherwise up to seven strips, in this
// order, each under its own condition, then exactly one main region: the
// calculation card, the calculation error, the diagnosis report, the results
// list or empty state (no search running, or rows already listed), else the
// searching status once a search has run for 0.25 s, else nothing. A local
// query that is empty or only spaces lists nothing and says nothing was
// found under no circumstances: the palette is open for its notice alone.
//
// Pure; any thread.

#include "panel/PanelViewState.h"

#include <vector>

namespace tavrin {

enum class ContentStrip {
    webEngine,
    resultTypeBar,
    interpretation,
    feedback,
    notice,
    intentPlan,
    cloudUnderstanding,
};

enum class MainRegion {
    conversation,  // AI mode
    calculation,
    calculationError,
    diagnosticReport,
    results,
    emptyState,
    searchingStatus,
    blank,
};

struct ContentLayout {
    std::vector<ContentStrip> strips;
    MainRegion main = MainRegion::blank;

    bool operator==(const ContentLayout&) const = default;
};

ContentLayout contentLayout(const PanelViewState& state);

}  // namespace tavrin
