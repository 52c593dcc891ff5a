#pragma once
// An absolute URL, read by one strict parser shared by the whole program.
//
// Strictness. `parse` accepts exactly the absolute URIs of RFC 3986 and
// repairs nothing:
//   - the text must start with a scheme (an ASCII letter, then letters,
//     digits, "+", "-" or "."), followed by ":";
//   - every character must be a printable ASCII character that RFC 3986
//     allows where it stands; a space, a control character, any byte above
//     0x7F (so every non-ASCII character), and " < > \ ^ ` { | } are
//     rejected, never percent-encoded on the caller's behalf;
//   - "%" must be followed by two hexadecimal digits;
//   - "[" and "]" may only enclose an IPv6 host literal;
//   - the authority ("//" ...) holds at most one "@"; the port is decimal
//     and at most 65535 (an empty port after ":" is no port);
//   - a second "#" (inside the fragment) is rejected.
// A text the parser refuses gives nothing; callers report it as an invalid
// address. The empty text, relative references ("www.example.com/s") and
// scheme-less texts are refused too.
//
// Components are kept as written (percent-encoded); `path()` and
// `queryItems()` decode. Equality and hashing compare the text as written,
// so "https://a.com" and "https://a.com/" are different URLs.
//
// Pure value type; any thread; parsing is linear in the text.

#include "core/url/UrlQueryItem.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class Url {
public:
    static std::optional<Url> parse(std::string_view text);

    // "file://" followed by the path's bytes, percent-encoded where a path
    // may not hold them. The path may be any bytes (Linux file names need not
    // be UTF-8); it is taken as absolute when it starts with "/".
    static Url fromFilePath(std::string_view path);

    // The URL as written: its absolute text.
    const std::string& text() const { return text_; }

    // As written (not lower-cased); never empty.
    const std::string& scheme() const { return scheme_; }
    bool isFileURL() const;

    // Whether "//" and an authority follow the scheme.
    bool hasAuthority() const { return hasAuthority_; }
    // Percent-encoded user and password of the authority, when written.
    const std::optional<std::string>& user() const { return user_; }
    const std::optional<std::string>& password() const { return password_; }
    // The host as written: nothing without an authority, possibly empty with
    // one ("file:///tmp" has the empty host). IPv6 literals keep their brackets.
    const std::optional<std::string>& host() const { return host_; }
    const std::optional<std::uint16_t>& port() const { return port_; }

    const std::string& percentEncodedPath() const { return path_; }
    // The percent-decoded path: bytes, not necessarily UTF-8.
    std::string path() const;

    // The text after "?" up to "#", as written; nothing without "?".
    const std::optional<std::string>& percentEncodedQuery() const { return query_; }
    // The query split at "&" and each piece at its first "="; names and
    // values percent-decoded ("+" stays "+"). A piece without "=" has no
    // value. Empty without a query; "?" alone gives one item with an empty
    // name, as does "a=1&" at its end.
    std::vector<UrlQueryItem> queryItems() const;

    // The text after "#", as written; nothing without "#".
    const std::optional<std::string>& fragment() const { return fragment_; }

    bool operator==(const Url& other) const { return text_ == other.text_; }
    std::strong_ordering operator<=>(const Url& other) const { return text_ <=> other.text_; }

private:
    Url() = default;

    std::string text_;
    std::string scheme_;
    bool hasAuthority_ = false;
    std::optional<std::string> user_;
    std::optional<std::string> password_;
    std::optional<std::string> host_;
    std::optional<std::uint16_t> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;

    friend class UrlParser;
};

}  // namespace tavrin

template <>
struct std::hash<tavrin::Url> {
    std::size_t operator()(const tavrin::Url& url) const noexcept { return std::hash<std::string>{}(url.text()); }
};
