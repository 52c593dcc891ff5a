/*
 * Keeps the current onboarding step and publishes it, with values derived from it, as named
 * properties. back and next move the step within its bounds and announce the derived values;
 * complete records the finish and then runs the supplied closures.
 */
#include "app/OnboardingFlow.h"

#include "app/AppDelegate.h"
#include "core/i18n/PlaceholderFormat.h"

namespace tavrin {

OnboardingFlow::OnboardingFlow(platform::Preferences& defaults, std::function<void()> closeWindow,
                               std::function<void()> onComplete)
    : defaults_(defaults), closeWindow_(std::move(closeWindow)), onComplete_(std::move(onComplete)) {
    properties_.bind("step", step_);
    // These getters compute their value on each read, so back and next must announce them by name.
    // totalSteps is constant and needs no notice.
    properties_.add("showsBack", [this] { return toPropertyValue(showsBack()); });
    properties_.add("isLastStep", [this] { return toPropertyValue(isLastStep()); });
    properties_.add("forwardTitle", [this] { return toPropertyValue(forwardTitle()); });
    properties_.add("totalSteps", [] { return toPropertyValue(kTotalSteps); });
}

std::string OnboardingFlow::forwardTitle() const {
    if (isLastStep()) return "开始使用岚衡";
    return step() == 0 ? "知道了，下一步" : "下一步";
}

std::string OnboardingFlow::stepDotsLabel(const AppLocalization& localization, int step) {
    // Steps count from 0 but are shown from 1, so step 0 reads as 1.
    const std::string arguments[] = {numberText(step + 1), numberText(kTotalSteps)};
    return formatPlaceholders(localization.localized("第 %d 步，共 %d 步"), arguments);
}

void OnboardingFlow::back() {
    if (step() <= 0) return;
    step_.set(step() - 1);
    // Announced after the step is set, so a listener reading them gets the new values.
    for (const char* name : {"showsBack", "isLastStep", "forwardTitle"}) properties_.notifyChanged(name);
}

void OnboardingFlow::next() {
    if (isLastStep()) return;
    step_.set(step() + 1);
    for (const char* name : {"showsBack", "isLastStep", "forwardTitle"}) properties_.notifyChanged(name);
}

void OnboardingFlow::complete() {
    // The flag is set before either closure runs, so both already find onboarding marked as done.
    defaults_.setBoolean(AppDelegate::kOnboardingDoneKey, true);
    if (closeWindow_) closeWindow_();
    if (onComplete_) onComplete_();
}

void OnboardingFlow::resolveConflict(HotKeySettingsStore& store) {
    if (store.isSpotlightConflict()) store.apply(HotKeyConfiguration::paletteDefault());
}

}  // namespace tavrin
