#pragma once
// Percent-encoding of texts that go into a URL, and its inverse.
//
// percentEncoded(text, set): every byte outside `set` becomes "%XX" with
// upper-case hexadecimal digits; "%" itself is always encoded. The text must
// be valid UTF-8: otherwise the answer is nothing, so a caller never builds
// an address out of bytes it cannot show.
//
// percentDecoded(text): every "%XX" becomes its byte; "+" stays "+". A "%"
// not followed by two hexadecimal digits makes the answer nothing. The
// result is bytes, not necessarily UTF-8. appendPercentDecoded does the
// same at the end of `out`, for a caller that builds a longer text; on
// failure it leaves `out` as it was and answers false.
//
// Pure, any thread, linear in the text.

#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

enum class UrlCharacterSet {
    // The characters a query may hold unescaped: letters, digits and
    // - . _ ~ ! $ & ' ( ) * + , ; = : @ / ?
    query,
    // A query value that goes between "name=" and the next "&": the query
    // set without + & = ? (and, as everywhere, without #), so that a term such
    // as "a+b&c=d?" survives as one value.
    queryValue,
    // The characters a path may hold unescaped: letters, digits and
    // - . _ ~ ! $ & ' ( ) * + , ; = : @ /
    path,
};

std::optional<std::string> percentEncoded(std::string_view text, UrlCharacterSet allowed);

std::optional<std::string> percentDecoded(std::string_view text);
bool appendPercentDecoded(std::string_view text, std::string& out);

}  // namespace tavrin
