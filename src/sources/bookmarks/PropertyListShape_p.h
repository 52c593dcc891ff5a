#pragma once
// The shape check a property list passes before libplist sees it. libplist
// builds its tree recursively and, for the binary form, copies an object
// once for every reference to it: a list nested a few hundred thousand
// levels deep overflows the stack, and a binary list whose objects refer to
// one another many times grows without bound. One linear pass over the
// bytes bounds both.
//
//   XML     elements nested at most `maximumPropertyListNesting` deep,
//           counting every element (comments, CDATA sections, processing
//           instructions and declarations are passed over, quoted
//           attribute values too).
//   binary  a well-formed trailer and offset table, container references
//           inside the object table, no object that contains itself, at
//           most `maximumPropertyListNesting` objects from the top down to
//           the deepest, and at most `maximumPropertyListObjects` objects
//           and `maximumPropertyListBytes` bytes of strings and data once
//           every reference is expanded (a shared string is copied for each
//           reference to it).
//
// Too deep or too many is `limitExceeded`; a binary list whose tables are
// broken or that refers to itself is `invalidDocument`. Pure.

#include "sources/bookmarks/BrowserBookmarkImportError.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tavrin::detail {

inline constexpr std::size_t maximumPropertyListNesting = 512;
inline constexpr std::uint64_t maximumPropertyListObjects = 1'000'000;
inline constexpr std::uint64_t maximumPropertyListBytes = 64ull * 1024 * 1024;

std::optional<BrowserBookmarkImportError> checkPropertyListShape(std::span<const std::uint8_t> bytes);

}  // namespace tavrin::detail
