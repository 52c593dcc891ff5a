#include "panel/SymbolCatalog.h"

#include <algorithm>

namespace tavrin {

const std::vector<std::string>& paletteSymbolNames() {
    static const std::vector<std::string> names = {
        // header, hot-key hint, mode tabs
        "macbook", "doc.text.magnifyingglass", "globe", "sparkles", "camera.viewfinder", "gearshape", "keyboard",
        // kinds of result rows, pin, section head
        "app.fill", "gearshape.2.fill", "bookmark.fill", "doc.fill", "folder.fill", "arrow.up.right.square",
        "bolt.fill", "info.circle", "pin.fill", "wand.and.stars",
        // command rows of the command mode
        "link", "text.quote", "menubar.rectangle", "clock.arrow.circlepath", "doc.on.clipboard",
        // empty state, information rows, calculation
        "bookmark", "square.grid.2x2", "magnifyingglass", "stethoscope", "info.circle.fill", "function", "network",
        "doc.on.doc", "exclamationmark.triangle.fill",
        // diagnosis report
        "checkmark.circle.fill", "folder.badge.questionmark", "folder.badge.minus", "magnifyingglass.circle.fill",
        "lock.trianglebadge.exclamationmark.fill", "questionmark.folder.fill", "folder.badge.plus", "lock.open",
        "arrow.clockwise", "arrow.right.circle", "hourglass.badge.exclamationmark",
        // preview window
        "xmark", "eye",
        // actions menu and file details
        "folder", "document.on.clipboard", "pin", "pin.slash", "text.insert", "character.cursor.ibeam", "safari",
        "gearshape.2", "arrow.up.forward.app", "doc",
        // banners, AI conversation, confirmation of AI context, web engine control
        "line.3.horizontal.decrease.circle.fill", "checkmark.shield.fill", "exclamationmark.shield.fill",
        "desktopcomputer", "doc.text", "hand.raised.fill", "questionmark.bubble", "pencil.line", "text.alignleft",
        "chevron.down", "checkmark", std::string(fallbackSymbol)};
    return names;
}

bool isBundledSymbol(std::string_view name) {
    const auto& names = paletteSymbolNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string symbolFileName(std::string_view name) {
    return std::string(isBundledSymbol(name) ? name : fallbackSymbol) + ".svg";
}

}  // namespace tavrin
