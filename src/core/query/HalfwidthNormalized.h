#pragma once
// Width normalisation for user-typed names (aliases, shortcut names).
//
// halfwidthNormalized: the ideographic space U+3000 becomes an ASCII space and
// each full-width form U+FF01...U+FF5E becomes its ASCII counterpart (code
// point minus 0xFEE0). Every other byte is copied unchanged, so text that is
// not valid UTF-8 passes through intact. Pure, any thread.

#include <string>
#include <string_view>

namespace tavrin {

std::string halfwidthNormalized(std::string_view text);

}  // namespace tavrin
