/*
 * Sends the first report of each key down one of three ways: the palette's notice line if it is
 * visible, the desktop service if there is one, or the waiting_ list. A refusal by the desktop
 * also ends in waiting_, which paletteDidShow empties into a single notice. The list keeps the
 * untranslated text, so it is translated on showing.
 */
#include "app/ShellNotices.h"

#include <cstdio>

namespace tavrin {

ShellNotices::ShellNotices(PanelControlling& panel, ShellModel& model, platform::DesktopNotifications* desktop,
                           std::string summary, Executor& main, const AppLocalization* localization)
    : panel_(panel),
      model_(model),
      desktop_(desktop),
      summary_(std::move(summary)),
      localization_(localization),
      main_(main) {}

std::string ShellNotices::shown(std::string_view text) const {
    return localization_ ? localization_->localizedComposite(text) : std::string(text);
}

void ShellNotices::report(std::string_view key, std::string_view text) {
    if (reported_.contains(key)) return;
    reported_.emplace(key);
    const std::string now = shown(text);
    std::fprintf(stderr, "lomantis: %s\n", now.c_str());
    if (panel_.isVisible()) {
        model_.showNotice(now);
        return;
    }
    if (!desktop_) {
        waiting_.emplace_back(text);
        return;
    }
    // The answer may come after this object is gone. It is therefore posted to the main executor,
    // and the weak pointer is locked only there.
    std::weak_ptr<ShellNotices*> weak = self_;
    Executor* main = &main_;
    desktop_->notify(summary_, now, [weak, main, text = std::string(text)](std::expected<void, std::string> sent) {
        if (sent) return;
        main->post([weak, text, reason = sent.error()] {
            if (auto self = weak.lock()) (*self)->desktopRefused(text, reason);
        });
    });
}

void ShellNotices::desktopRefused(std::string text, const std::string& reason) {
    std::fprintf(stderr, "lomantis: no desktop notification (%s); shown when the palette opens\n", reason.c_str());
    waiting_.push_back(std::move(text));
    // paletteDidShow returns by itself when the panel is hidden, leaving the text waiting.
    if (!model_.hasTypedQuery()) paletteDidShow();
}

void ShellNotices::paletteDidShow() {
    if (waiting_.empty() || !panel_.isVisible()) return;
    std::string text;
    for (const std::string& line : waiting_) {
        if (!text.empty()) text += ' ';
        text += shown(line);
    }
    waiting_.clear();
    model_.showNotice(text);
}

}  // namespace tavrin
