#pragma once
// Everything the QML views draw besides the rows, as one map of plain values
// (texts localised, colours as "#rrggbb", symbols as image addresses), built
// from the view state by the presenters. QML reads it and decides nothing.
// Main thread only.

#include "panel/PanelViewState.h"

#include <QVariantMap>

namespace tavrin {

class AppLocalization;

QVariantMap panelPresentationMap(const PanelViewState& state, const AppLocalization& localization, bool darkAppearance);

}  // namespace tavrin
