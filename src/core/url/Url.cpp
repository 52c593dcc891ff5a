/*
 * Cuts an absolute URI into components, checking each one against its own character set before
 * storing it as written. UrlParser fills a Url through friendship, since the default constructor
 * is private, and Url::parse is the way in. The escapes in path and query are checked while
 * parsing, so path() and queryItems() can decode them later without reporting errors. fromFilePath
 * goes the other way: it builds the text first and then parses it like any other address.
 */
#include "core/url/Url.h"

#include "core/url/PercentEncoding.h"

namespace tavrin {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) {
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}
// Changes ASCII letters only, whatever the process locale is.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether every character of `part` is allowed by `isAllowed` or starts a
// well-formed "%XX" escape.
template <typename Predicate>
bool isWellFormed(std::string_view part, Predicate isAllowed) {
    for (std::size_t i = 0; i < part.size(); ++i) {
        const char c = part[i];
        if (c == '%') {
            // Both digits must lie inside this component: in "%4" at i = 0, 0 + 2 >= 2 refuses it,
            // while "%41" passes.
            if (i + 2 >= part.size()) return false;
            if (!isHexDigit(part[i + 1]) || !isHexDigit(part[i + 2])) return false;
            i += 2;
        } else if (!isAllowed(c)) {
            return false;
        }
    }
    return true;
}

bool isPathCharacter(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/'; }
// Serves fragments as well as queries. "#" is not in the set, which is what refuses a second "#"
// inside a fragment.
bool isQueryCharacter(char c) { return isPathCharacter(c) || c == '?'; }
bool isUserInfoCharacter(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; }
bool isRegNameCharacter(char c) { return isUnreserved(c) || isSubDelim(c); }
bool isIPv6LiteralCharacter(char c) { return isHexDigit(c) || c == ':' || c == '.'; }

bool isScheme(std::string_view text) {
    if (text.empty() || !isAlpha(text.front())) return false;
    for (const char c : text) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace

// Splits an absolute URI into its components, refusing anything that is not
// well-formed (see Url.h for the rules).
class UrlParser {
public:
    static std::optional<Url> parse(std::string_view text) {
        Url url;
        url.text_ = std::string(text);
        // The first colon ends the scheme; later ones may belong to the user info, an IPv6 host,
        // the port or the path.
        const auto colon = text.find(':');
        if (colon == std::string_view::npos || !isScheme(text.substr(0, colon))) return std::nullopt;
        url.scheme_ = std::string(text.substr(0, colon));
        std::string_view rest = text.substr(colon + 1);

        // The fragment must come off before the query is looked for, since it may itself hold "?":
        // in "s:p#a?b" the fragment is "a?b" and there is no query.
        if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
            const std::string_view fragment = rest.substr(hash + 1);
            if (!isWellFormed(fragment, isQueryCharacter)) return std::nullopt;
            url.fragment_ = std::string(fragment);
            rest = rest.substr(0, hash);
        }
        if (const auto question = rest.find('?'); question != std::string_view::npos) {
            const std::string_view query = rest.substr(question + 1);
            if (!isWellFormed(query, isQueryCharacter)) return std::nullopt;
            url.query_ = std::string(query);
            rest = rest.substr(0, question);
        }
        if (rest.starts_with("//")) {
            rest.remove_prefix(2);
            const auto slash = rest.find('/');
            // Without a slash the position is npos, so substr takes the whole rest as the
            // authority and the path ends up empty.
            if (!parseAuthority(rest.substr(0, slash), url)) return std::nullopt;
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        }
        if (!isWellFormed(rest, isPathCharacter)) return std::nullopt;
        url.path_ = std::string(rest);
        return url;
    }

private:
    static bool parseAuthority(std::string_view authority, Url& url) {
        url.hasAuthority_ = true;
        // User info must be removed before the port is searched for, because it may hold colons
        // too: in "u:p@h:80" only "h:80" reaches the host and port code.
        if (const auto at = authority.find('@'); at != std::string_view::npos) {
            const std::string_view userInfo = authority.substr(0, at);
            authority.remove_prefix(at + 1);
            if (authority.find('@') != std::string_view::npos) return false;
            if (!isWellFormed(userInfo, isUserInfoCharacter)) return false;
            // Only the first colon separates, so "u:p:q" gives user "u" and password "p:q".
            // Without a colon the password stays unset, whereas "u:" sets it to the empty string.
            const auto separator = userInfo.find(':');
            url.user_ = std::string(userInfo.substr(0, separator));
            if (separator != std::string_view::npos) url.password_ = std::string(userInfo.substr(separator + 1));
        }
        std::string_view portText;
        std::string_view host = authority;
        // Brackets are handled apart because the colons of an IPv6 literal would be taken for the
        // port separator. "[::1]:8080" gives the host "[::1]" and the port text "8080".
        if (authority.starts_with('[')) {
            const auto close = authority.find(']');
            if (close == std::string_view::npos) return false;
            host = authority.substr(0, close + 1);
            const std::string_view inside = host.substr(1, host.size() - 2);
            // isWellFormed lets "%XX" through whatever the predicate says, so "%" has to be
            // refused separately here.
            if (inside.empty() || !isWellFormed(inside, isIPv6LiteralCharacter) || inside.find('%') != std::string_view::npos) {
                return false;
            }
            const std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after.front() != ':') return false;
                portText = after.substr(1);
            }
        } else {
            // Splitting at the last colon leaves any earlier one in the host, where
            // isRegNameCharacter refuses it: "a:b:80" fails because of the host "a:b".
            if (const auto portColon = authority.rfind(':'); portColon != std::string_view::npos) {
                host = authority.substr(0, portColon);
                portText = authority.substr(portColon + 1);
            }
            if (!isWellFormed(host, isRegNameCharacter)) return false;
        }
        url.host_ = std::string(host);
        return parsePort(portText, url);
    }

    static bool parsePort(std::string_view text, Url& url) {
        if (text.empty()) return true;
        // Five digits give at most 99999, so the sum below cannot overflow; the range check after
        // the loop then refuses 65536 and above.
        if (text.size() > 5) return false;
        unsigned value = 0;
        for (const char c : text) {
            if (!isDigit(c)) return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value > 65535) return false;
        url.port_ = static_cast<std::uint16_t>(value);
        return true;
    }
};

std::optional<Url> Url::parse(std::string_view text) { return UrlParser::parse(text); }

// "%" is not a path character, so a file named "a%20b" becomes "a%2520b" and path() gives the
// original name back. An empty path becomes "/".
Url Url::fromFilePath(std::string_view path) {
    std::string encoded;
    static constexpr char digits[] = "0123456789ABCDEF";
    for (const char c : path) {
        if (isPathCharacter(c)) {
            encoded.push_back(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            encoded.push_back('%');
            encoded.push_back(digits[byte >> 4]);
            encoded.push_back(digits[byte & 0x0F]);
        }
    }
    if (!encoded.starts_with('/')) encoded.insert(encoded.begin(), '/');
    // Every character is now a path character or an escape, so this parses.
    return *parse("file://" + encoded);
}

// Schemes are stored as written but compare without regard to case, so "FILE:" counts as well.
bool Url::isFileURL() const {
    return scheme_.size() == 4 && lower(scheme_[0]) == 'f' && lower(scheme_[1]) == 'i' && lower(scheme_[2]) == 'l' &&
           lower(scheme_[3]) == 'e';
}

std::string Url::path() const {
    // The parser checked every escape, so decoding cannot fail.
    return percentDecoded(path_).value_or(path_);
}

std::vector<UrlQueryItem> Url::queryItems() const {
    std::vector<UrlQueryItem> items;
    if (!query_) return items;
    std::string_view rest = *query_;
    while (true) {
        const auto amp = rest.find('&');
        const std::string_view piece = rest.substr(0, amp);
        UrlQueryItem item;
        const auto equals = piece.find('=');
        item.name = percentDecoded(piece.substr(0, equals)).value_or(std::string());
        if (equals != std::string_view::npos) item.value = percentDecoded(piece.substr(equals + 1)).value_or(std::string());
        items.push_back(std::move(item));
        // The loop ends on a missing "&" and not on an empty rest; that is why "a=1&" yields a
        // second item with an empty name.
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return items;
}

}  // namespace tavrin
