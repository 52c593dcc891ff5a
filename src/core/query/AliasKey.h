#pragma once
// The comparison key of a user-given name: application aliases and the
// names and aliases of website shortcuts are the same name when their keys
// are equal.
//
// aliasKey(text) = halfwidthNormalized(text), then searchFold (case-,
// diacritic- and width-insensitive, zh_Hans_CN), then every white-space or
// newline character removed. So "WX", "wx", "Ｗｘ" and " w x " share one key,
// and "微 信" is the same alias as "微信". The key is for comparison only;
// callers store the alias itself as typed (trimmed and width-normalised).
// Pure, any thread. Invalid UTF-8 is read lossily, never rejected.

#include <string>
#include <string_view>

namespace tavrin {

std::string aliasKey(std::string_view alias);

}  // namespace tavrin
