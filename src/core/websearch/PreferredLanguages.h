#pragma once
// The user's preferred interface languages, read from the locale
// environment: the colon-separated LANGUAGE list first, then the first set
// of LC_ALL, LC_MESSAGES and LANG. Each entry becomes a BCP-47-like tag:
// "zh_CN.UTF-8" -> "zh-CN", "en_US@euro" -> "en-US"; "C", "POSIX" and empty
// entries are skipped, repeated tags are kept once. An empty list means no
// preference. The lookup is injectable so tests need not touch the process
// environment. Any thread, as long as nobody changes the environment.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Reads the process environment.
std::optional<std::string> processEnvironment(std::string_view name);

std::vector<std::string> preferredLanguagesFromEnvironment(const EnvironmentLookup& lookup = processEnvironment);

}  // namespace tavrin
