#pragma once
// The shell's view of the search model while the palette runs on its
// stand-in window: notices go to the stand-in, the query is kept, selected
// text from another program becomes the query. Main thread only.

#include "app/ShellModel.h"
#include "app/StandInPanel.h"

#include <string>

namespace tavrin {

class StandInShellModel final : public ShellModel {
public:
    explicit StandInShellModel(StandInPanel& panel) : panel_(panel) {}

    void setCallbacks(Callbacks callbacks) override { callbacks_ = std::move(callbacks); }
    void showNotice(std::string_view text) override { panel_.showNotice(std::string(text)); }
    void start() override {}
    void handlePanelDismissal() override {}
    std::optional<std::string> offerSelectedText(std::string_view text) override {
        pendingText_ = text;
        return std::nullopt;
    }

    const Callbacks& callbacks() const { return callbacks_; }

private:
    StandInPanel& panel_;
    Callbacks callbacks_;
    std::string pendingText_;
};

}  // namespace tavrin
