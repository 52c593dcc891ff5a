#pragma once
// A text a presenter chose, before localisation. The map that hands it to
// the views localises it in one of two ways:
//   fixed      a sentence of the program: localised, then its "%@" filled
//              with `arguments`, each shown as stored, localised, or (for a
//              list of conditions joined by " · ") localised piece by piece;
//              or the first (a name the user chose) as stored and the
//              rest localised
//   composite  a text the model composed at run time: localised as a
//              composite (its known sentence translated, its pieces kept)
// And the colour it is drawn in, by role.

#include <string>
#include <vector>

namespace tavrin {

enum class TextTone { secondary, orange, red, green, aiTint };

struct PanelText {
    enum class Kind { fixed, composite };
    enum class Arguments { asStored, localized, segments, nameThenLocalized };

    Kind kind = Kind::fixed;
    std::string text;
    std::vector<std::string> arguments;
    Arguments argumentStyle = Arguments::asStored;

    static PanelText fixed(std::string text, std::vector<std::string> arguments = {},
                           Arguments style = Arguments::asStored) {
        return {Kind::fixed, std::move(text), std::move(arguments), style};
    }
    static PanelText composite(std::string text) { return {Kind::composite, std::move(text), {}, Arguments::asStored}; }

    bool operator==(const PanelText&) const = default;
};

}  // namespace tavrin
