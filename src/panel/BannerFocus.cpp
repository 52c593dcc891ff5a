/*
 * Picks one banner control for the keyboard by testing the panel state in a fixed order, where the
 * first match wins, and turns a control into its name. Both functions work from their argument
 * alone and keep nothing between calls.
 */
#include "panel/BannerFocus.h"

namespace tavrin {

std::string_view toString(BannerFocus focus) {
    switch (focus) {
    case BannerFocus::original: return "original";
    case BannerFocus::accessibility: return "accessibility";
    case BannerFocus::bookmarkRetry: return "bookmarkRetry";
    case BannerFocus::intentExecute: return "intentExecute";
    case BannerFocus::intentOriginal: return "intentOriginal";
    case BannerFocus::intentClose: return "intentClose";
    case BannerFocus::intentStop: return "intentStop";
    case BannerFocus::cloud: return "cloud";
    }
    // Satisfies the compiler for a value outside the enumerators; leaving out a default lets it
    // warn when a new one has no case.
    return "original";
}

std::optional<BannerFocus> bannerFocusTarget(const PanelViewState& state) {
    // An interpretation with neither button available does not end the search: control falls
    // through to the checks below.
    if (state.localSearchInterpretation) {
        if (state.canSearchOriginalLocalText) return BannerFocus::original;
        if (state.isActionSearch() && !state.menuCommandsTrusted && state.canOpenAccessibilitySettings) {
            return BannerFocus::accessibility;
        }
    }
    if (state.bookmarkReadProblem) return BannerFocus::bookmarkRetry;
    // Every phase but idle returns here, so the cloud banner can take the keyboard only while no
    // intent plan is under way.
    switch (state.intentPhase) {
    case IntentPhase::requesting:
    case IntentPhase::executing: return BannerFocus::intentStop;
    case IntentPhase::local: return BannerFocus::intentClose;
    case IntentPhase::resolved:
        return state.canExecuteResolvedIntentPlan ? BannerFocus::intentExecute : BannerFocus::intentOriginal;
    case IntentPhase::completed:
    case IntentPhase::failed:
    case IntentPhase::ambiguous:
    case IntentPhase::cancelled: return BannerFocus::intentOriginal;
    case IntentPhase::idle: break;
    }
    if (state.isCloudSemanticEnhancementEligible) return BannerFocus::cloud;
    return std::nullopt;
}

}  // namespace tavrin
