#pragma once
// The shell's view of the real search model. The model is built on first
// use (by then the launch sequence has arranged the persistence key's load,
// which its stores wait for when they first compute a key), through
// the factory given here, and kept for the rest of the process. Selected
// text from another program becomes the pending AI context, which the user
// confirms in the palette before anything is sent. Main thread only.

#include "app/ShellModel.h"

#include <functional>

namespace tavrin {

class SearchAppModel;

class SearchShellModel final : public ShellModel {
public:
    using Factory = std::function<SearchAppModel&()>;

    explicit SearchShellModel(Factory factory) : factory_(std::move(factory)) {}

    // Builds the model when it does not exist yet.
    SearchAppModel& model();

    void setCallbacks(Callbacks callbacks) override;
    void showNotice(std::string_view text) override;
    bool hasTypedQuery() const override;
    void start() override;
    void handlePanelDismissal() override;
    std::optional<std::string> offerSelectedText(std::string_view text) override;

private:
    Factory factory_;
    SearchAppModel* model_ = nullptr;
};

}  // namespace tavrin
