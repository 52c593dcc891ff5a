#pragma once
// The tools a version-2 action plan may name.

namespace tavrin {

enum class ActionPlanToolID {
    searchApplication,
    searchFile,
    searchContent,
    searchRecentFile,
    openTarget,
    copyPath,
    copyVaultItem,
    pasteVaultItem,
    websiteSearch,
    calculate,
    openSystemSetting,
    menuCommand,
};

}  // namespace tavrin
