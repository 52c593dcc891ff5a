#include "app/ShellNotices.h"

#include <cstdio>

namespace tavrin {

ShellNotices::ShellNotices(PanelControlling& panel, ShellModel& model, platform::DesktopNotifications* desktop,
                           std::string summary, const AppLocalization* localization)
    : panel_(panel), model_(model), desktop_(desktop), summary_(std::move(summary)), localization_(localization) {}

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
    if (desktop_) {
        auto sent = desktop_->notify(summary_, now);
        if (sent) return;
        std::fprintf(stderr, "lomantis: no desktop notification (%s); shown when the palette opens\n",
                     sent.error().c_str());
    }
    waiting_.emplace_back(text);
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
