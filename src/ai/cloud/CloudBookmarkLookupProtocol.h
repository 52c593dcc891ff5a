#pragma once
// The natural-language bookmark lookup's own rules: the text classifiers
// that read the user's request and the model's proposed lookup text, and
// the checks every "bookmark-lookup-v1" answer passes before anything is
// looked up.
//
// The model may only answer one of three small JSON objects:
//   {"protocolVersion":"bookmark-lookup-v1","decision":"bookmarkLookup","lookupText":…}
//   {"protocolVersion":"bookmark-lookup-v1","decision":"ambiguous","reason":"insufficientContext"}
//   {"protocolVersion":"bookmark-lookup-v1","decision":"unsupported","reason":"protectedRequest"|"otherIntent"}
// and a lookup text is accepted only when the user literally wrote it,
// surrounded by nothing but request filler ("帮我找", "please find ", "吧"),
// and it is more than generic words. A request that asks for something the
// lookup must not serve (credentials, paying or changing things, reading
// pages, history, dates, URLs, compound instructions, the looks of a page)
// is refused before anything is sent and again when the answer comes.
//
// Texts are read after folding case and width (no accents folded). Every
// pattern is an ICU regular expression. All functions are pure and may run
// on any thread.

#include "ai/cloud/BookmarkLookupFailure.h"
#include "core/base/Bytes.h"

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace tavrin {

enum class CloudBookmarkLookupReason { insufficientContext, protectedRequest, otherIntent };

std::string_view toString(CloudBookmarkLookupReason reason);

struct CloudBookmarkLookupOutcome {
    struct Lookup {
        std::string sourceText;
        std::string lookupText;
        bool hasExclusionQualifier = false;
        bool operator==(const Lookup&) const = default;
    };
    struct Unsupported {
        CloudBookmarkLookupReason reason = CloudBookmarkLookupReason::otherIntent;
        bool operator==(const Unsupported&) const = default;
    };
    struct Ambiguous {
        bool operator==(const Ambiguous&) const = default;
    };

    std::variant<Lookup, Unsupported, Ambiguous> value;
    bool operator==(const CloudBookmarkLookupOutcome&) const = default;
};

namespace CloudBookmarkLookupProtocol {

using Failure = CloudBookmarkLookupProtocolFailure;

inline constexpr std::string_view protocolVersion = "bookmark-lookup-v1";
inline constexpr std::size_t maximumReplyBytes = 8192;
inline constexpr std::size_t maximumReplyMembers = 3;
inline constexpr std::size_t maximumTextCharacters = 1000;

// The system prompt of a lookup request (scope "bookmarks") and its
// response schema (a "oneOf" of the three answers).
const std::string& systemPrompt();
const std::string& responseSchema();

// --- text classifiers -------------------------------------------------------

// A control (Cc) or format (Cf) character anywhere in the text.
bool containsUnsafeScalars(std::string_view text);
// The text is only request filler, stripped from its start: the request
// and scope phrases ("帮我找", "please find ", "书签：") when
// `usesRequestPrefixes`, else the filler endings ("吧", "谢谢", "。").
bool isFillerOnly(std::string_view text, bool usesRequestPrefixes);
// Quoted names (《》, 「」, “”, "…") replaced by "引用名称".
std::string maskingQuotedNames(std::string_view text);
// The request speaks of saved bookmarks (words inside quoted names do not
// count).
bool hasBookmarkWording(std::string_view text);
// The form of the text the protection check reads: quoted tutorial titles
// and a plain request for a tutorial become "参考主题", so that a tutorial's
// topic is not taken for an action.
std::string protectionProbeText(std::string_view text);
// The request asks for something the lookup must not serve.
bool isProtectedRequest(std::string_view text);
// The lookup text carries no distinguishing subject ("the website",
// "我之前保存的网站").
bool isGenericLookupText(std::string_view text);
// The literal quoted name, domain or identifier the request is about, when
// everything around it is filler.
std::optional<std::string> literalTarget(std::string_view lookupText, std::string_view requestText);

// --- answer checks ------------------------------------------------------------

// Not blank, at most 1000 characters, no unsafe characters; else
// `invalidSource`.
std::expected<void, Failure> validateSource(std::string_view text);
// A flat JSON object of at most three string members within
// `maximumBytes`; else `invalidStructure`.
std::expected<std::map<std::string, std::string>, Failure> parseReplyObject(std::span<const std::uint8_t> bytes,
                                                                            std::size_t maximumBytes);
// The whole check of one answer against the user's request text.
std::expected<CloudBookmarkLookupOutcome, Failure> validateReply(std::span<const std::uint8_t> answer,
                                                                 std::string_view sourceText, bool isBookmarkScoped);

}  // namespace CloudBookmarkLookupProtocol

}  // namespace tavrin
