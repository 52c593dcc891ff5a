#pragma once
// The three steps of the first-run window (press the key, type, press
// Return) and what its buttons do. The view draws from `properties()`:
//   "step" (0…2), "showsBack", "forwardTitle" ("知道了，下一步", "下一步" or
//   "开始使用岚衡", not yet localised), "isLastStep".
// back()/next() stay within the steps; complete() sets "hasCompletedOnboarding"
// in the user defaults, closes the window and runs the shell's completion.
// Closing the window otherwise sets nothing, and the step survives closing
// and showing the window again. Main thread only.

#include "settings/HotKeySettingsStore.h"
#include "core/i18n/AppLocalization.h"
#include "core/observation/Observable.h"
#include "core/observation/PropertyRegistry.h"
#include "core/preferences/Preferences.h"

#include <functional>
#include <string>

namespace tavrin {

class OnboardingFlow {
public:
    static constexpr int kTotalSteps = 3;

    // `defaults` must outlive the flow.
    OnboardingFlow(platform::Preferences& defaults, std::function<void()> closeWindow,
                   std::function<void()> onComplete);

    int step() const { return step_.get(); }
    bool showsBack() const { return step() >= 1; }
    bool isLastStep() const { return step() >= kTotalSteps - 1; }
    std::string forwardTitle() const;
    // "第 %d 步，共 %d 步" localised and filled.
    static std::string stepDotsLabel(const AppLocalization& localization, int step);

    void back();
    void next();
    void complete();
    // "改成 Alt+Space": applies the default palette key, only while the key
    // collides with Ctrl+Space (⌘Space).
    static void resolveConflict(HotKeySettingsStore& store);

    PropertyRegistry& properties() { return properties_; }

private:
    platform::Preferences& defaults_;
    std::function<void()> closeWindow_;
    std::function<void()> onComplete_;
    Observable<int> step_{0};
    PropertyRegistry properties_;
};

}  // namespace tavrin
