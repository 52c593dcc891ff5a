#pragma once
// The categories of an installed application, from the built-in tables.
//
// applicationCategories:
//   1. a known bundle identifier (compared lower-cased) gives its table set;
//   2. else a known application name (lower-cased title) gives one category;
//   3. else the declared category ("public.app-category.video", lower-cased,
//      exact) gives one category or none; on Linux, where entries declare
//      freedesktop Categories instead, those are mapped through their own
//      table.
// The first step that answers wins; answers are never merged.
// Pure; the tables are built once, thread-safely; any thread.

#include "sources/apps/CloudApplicationCategory.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

using ApplicationCategorySet = std::set<CloudApplicationCategory>;

ApplicationCategorySet applicationCategories(const std::optional<std::string>& bundleIdentifier, std::string_view title,
                                             const std::optional<std::string>& categoryType,
                                             const std::vector<std::string>& desktopCategories = {});

}  // namespace tavrin
