/*
 * Forwards the shell's calls to a search model that the factory builds on the first call needing
 * it.
 */
#include "app/SearchShellModel.h"

#include "ai/chat/AIContextExtraction.h"
#include "core/text/WhitespaceTrimming.h"
#include "model/SearchAppModel.h"

namespace tavrin {

SearchAppModel& SearchShellModel::model() {
    // model_ is still null while the factory runs, so the factory must not call back into this
    // method. Only the address is kept; the model must outlive its use here.
    if (!model_) model_ = &factory_();
    return *model_;
}

void SearchShellModel::setCallbacks(Callbacks callbacks) {
    SearchModelState& state = model().state();
    state.onRequestSettings.set(std::move(callbacks.onRequestSettings));
    state.onRequestOnboarding.set(std::move(callbacks.onRequestOnboarding));
    state.onRequestScreenshot.set(std::move(callbacks.onRequestScreenshot));
    state.onRequestScrollingScreenshot.set(std::move(callbacks.onRequestScrollingScreenshot));
}

void SearchShellModel::showNotice(std::string_view text) { model().showNotice(text); }

// Reads model_ directly so that asking never builds the model; before that the answer is false.
bool SearchShellModel::hasTypedQuery() const { return model_ && !model_->state().query.get().empty(); }

void SearchShellModel::start() { model().start(); }

void SearchShellModel::handlePanelDismissal() { model().handlePanelDismissal(); }

std::optional<std::string> SearchShellModel::offerSelectedText(std::string_view text) {
    auto extraction = AIContextExtraction::fromSelectedText(text);
    // The shell turns blank text away before it gets here; nothing to offer.
    if (!extraction) return std::nullopt;
    // Reached only with an extraction, so blank text neither builds the model nor touches a
    // pending context.
    model().setPendingAIContext(std::move(*extraction));
    return std::nullopt;
}

}  // namespace tavrin
