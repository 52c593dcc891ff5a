#pragma once
// Built-in category tables (data only; see ApplicationCategories.h for how
// they are used). Each accessor builds its table once, thread-safely.

#include "sources/apps/ApplicationCategories.h"

#include <string>
#include <unordered_map>

namespace tavrin::application_tables {

// Lower-cased bundle identifier -> categories (68 entries).
const std::unordered_map<std::string, ApplicationCategorySet>& categoriesByBundleIdentifier();
// Lower-cased application name -> category (14 entries).
const std::unordered_map<std::string, CloudApplicationCategory>& categoryByApplicationName();
// Lower-cased declared category ("public.app-category.music") -> category.
const std::unordered_map<std::string, CloudApplicationCategory>& categoryByDeclaredType();
// freedesktop main or additional category ("WebBrowser") -> category.
const std::unordered_map<std::string, CloudApplicationCategory>& categoryByDesktopCategory();

}  // namespace tavrin::application_tables
