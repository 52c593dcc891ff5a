#pragma once
// What the search model runs on and speaks through, besides the services it
// owns: the main executor and clock, the user defaults, the shared
// localisation, the accessibility announcer and the workspace events. All of
// it belongs to the caller and must outlive the model.

#include "core/async/Clock.h"
#include "core/async/Executor.h"
#include "core/i18n/AppLocalization.h"
#include "model/shell/AccessibilityAnnouncer.h"
#include "model/shell/WorkspaceNotificationCenter.h"
#include "core/preferences/Preferences.h"

namespace tavrin {

struct SearchModelEnvironment {
    Executor& mainExecutor;
    Clock& clock;
    platform::Preferences& preferenceDefaults;
    AppLocalization& localization;
    AccessibilityAnnouncer& announcer;
    WorkspaceNotificationCenter& workspace;
};

}  // namespace tavrin
