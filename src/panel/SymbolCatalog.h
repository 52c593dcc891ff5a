#pragma once
// The symbols the palette draws, by their symbol names, mapped to the SVG
// files bundled under resources/panel/symbols ("<name>.svg", drawn in
// currentColor so the view can tint them). A name the bundle lacks (a
// source may name any symbol for its rows) falls back to
// "questionmark.circle". Pure; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

inline constexpr std::string_view fallbackSymbol = "questionmark.circle";

// Every symbol name the palette's own views and presenters use.
const std::vector<std::string>& paletteSymbolNames();
// Whether the bundle draws `name`.
bool isBundledSymbol(std::string_view name);
// The bundled file for `name`, or the fallback's file.
std::string symbolFileName(std::string_view name);

}  // namespace tavrin
