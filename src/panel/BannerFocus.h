#pragma once
// The banner controls that Tab can move the keyboard to, and which one a
// banner focus request lands on: the interpretation banner's own buttons
// first, then the feedback line's when bookmarks could not be read, then
// the intent-plan banner by its phase, then the AI understanding banner. Nothing when no banner offers a control; the query
// field then keeps the keyboard.
//
// Pure; any thread.

#include "panel/PanelViewState.h"

#include <optional>
#include <string_view>

namespace tavrin {

enum class BannerFocus {
    original,
    accessibility,
    bookmarkRetry,
    intentExecute,
    intentOriginal,
    intentClose,
    intentStop,
    cloud
};

std::string_view toString(BannerFocus focus);
std::optional<BannerFocus> bannerFocusTarget(const PanelViewState& state);

}  // namespace tavrin
