#pragma once
// The application categories that the language model and the catalog share,
// stored and exchanged by case name, in this order.

#include <array>
#include <optional>
#include <string_view>

namespace tavrin {

enum class CloudApplicationCategory {
    codeEditor,
    spreadsheet,
    wordProcessor,
    presentation,
    webBrowser,
    email,
    messaging,
    notes,
    calendar,
    calculator,
    terminal,
    fileManager,
    imageEditor,
    videoEditor,
    music,
    systemSettings,
};

inline constexpr std::array<CloudApplicationCategory, 16> allCloudApplicationCategories = {
    CloudApplicationCategory::codeEditor,   CloudApplicationCategory::spreadsheet,
    CloudApplicationCategory::wordProcessor, CloudApplicationCategory::presentation,
    CloudApplicationCategory::webBrowser,   CloudApplicationCategory::email,
    CloudApplicationCategory::messaging,    CloudApplicationCategory::notes,
    CloudApplicationCategory::calendar,     CloudApplicationCategory::calculator,
    CloudApplicationCategory::terminal,     CloudApplicationCategory::fileManager,
    CloudApplicationCategory::imageEditor,  CloudApplicationCategory::videoEditor,
    CloudApplicationCategory::music,        CloudApplicationCategory::systemSettings,
};

// The case name ("codeEditor").
std::string_view toString(CloudApplicationCategory category);
// The case of that name (case-sensitive), or nothing.
std::optional<CloudApplicationCategory> cloudApplicationCategoryFromString(std::string_view text);
// The Chinese name shown to the user ("代码编辑"), localised when shown.
std::string_view displayName(CloudApplicationCategory category);

}  // namespace tavrin
