/*
 * Answers questions with empty values and drops commands, so a test can build a palette without a
 * search behind it. No call changes anything a later call returns, and the calls may therefore
 * come in any order. The registration methods let go of their callback without running it and
 * return a default Subscription, so a test that needs change or focus notices must override those
 * as well.
 */
#pragma once
// A palette model that shows an empty state and ignores every request; tests
// derive from it and override only what they watch.

#include "panel/PaletteModel.h"

namespace tavrin::testing {

class IdlePaletteModel : public PaletteModel {
public:
    PanelViewState viewState() const override { return {}; }
    Subscription onChange(std::function<void()>) override { return {}; }
    Subscription onFocusRequest(std::function<void()>) override { return {}; }
    Subscription onBannerFocusRequest(std::function<void()>) override { return {}; }
    void installPanelCallbacks(std::function<void()>, std::function<void(std::optional<std::string>)>) override {}
    // Together with the false from resumeDismissedLocalSearch, this tells the caller that there is
    // no earlier search to bring back.
    std::optional<std::string> takePendingRestoredLocalQuery() override { return std::nullopt; }
    void resetForPresentation(SearchMode) override {}
    bool resumeDismissedLocalSearch() override { return false; }
    void restoreQueryAwaitingSubmission(const std::string&) override {}
    void updateFrontmostProcessID(std::optional<std::int32_t>) override {}
    void handlePanelDismissal() override {}
    void requestFocus() override {}
    void requestBannerFocus() override {}
    void setBannerFocused(bool) override {}
    void setQuery(std::string) override {}
    void submit() override {}
    void switchMode(SearchMode) override {}
    void moveSelection(std::int64_t) override {}
    void activate(std::size_t) override {}
    void setLocalResultFilter(LocalResultFilter) override {}
};

}  // namespace tavrin::testing
