#pragma once
// The parts of the palette's presentation map that draw the banners, the
// layers laid over the palette, the AI conversation and the web engine
// control. Main thread only.

#include "panel/PanelText.h"
#include "panel/PanelViewState.h"

#include <QString>
#include <QVariantMap>

namespace tavrin {

class AppLocalization;

namespace panel_detail {

// A presenter's text, localised as its kind asks.
QString localisedText(const PanelText& text, const AppLocalization& localization);

// Adds "interpretationBanner", "cloudBanner", "intentBanner", "actionsMenu",
// "fileDetails", "conversation", "confirmation" and "webEngine" to `map`.
void addOverlayPresentation(QVariantMap& map, const PanelViewState& state, const AppLocalization& localization,
                            bool darkAppearance);

}  // namespace panel_detail
}  // namespace tavrin
