/*
 * Decides whether a decoded intent may be used, by comparing it with the query text and with the
 * conditions that the request's context carries. validateIntent is the entry: it checks the
 * version, the context and the set of payloads, then hands over to the rules of the one decision.
 * The recurring rule is grounding, meaning that a value counts only if the folded query contains
 * it or a phrase or token that stands for it. The first broken rule ends the check, so the order
 * of the tests decides which error is reported. There is no mutable shared state, only constant
 * tables.
 */
#include "ai/cloud/CloudSemanticValidation.h"

#include "ai/cloud/CloudRegex.h"
#include "core/text/Graphemes.h"
#include "core/text/SearchFolding.h"
#include "core/text/Utf8.h"
#include "core/text/WhitespaceTrimming.h"
#include "sources/calculator/CalculationProgramExecutor.h"
#include "sources/files/LocalNameSearchIntent.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>

namespace tavrin {

namespace {

using Error = CloudSemanticIntentValidationError;
using Kind = CloudSemanticIntentValidationError::Kind;

// Counted in graphemes, not bytes: 48 Chinese characters are 144 bytes in UTF-8 and still fit.
constexpr std::size_t maximumTextValueCharacters = 48;

// These helpers return std::unexpected and not a full result, so the same call works in functions
// with different success types.
std::unexpected<Error> fail(Kind kind) { return std::unexpected(Error::of(kind)); }
std::unexpected<Error> fail(Kind kind, std::string text) { return std::unexpected(Error::withText(kind, std::move(text))); }
std::unexpected<Error> failCount(Kind kind, std::size_t count) {
    return std::unexpected(Error::withNumber(kind, static_cast<std::int64_t>(count)));
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Removes only the ASCII space. Tabs and full-width spaces stay.
std::string withoutSpaces(std::string text) {
    std::erase(text, ' ');
    return text;
}

// Two ways in which a query can name a kind. Phrases are searched anywhere in the text, because
// Chinese has no word breaks, while tokens must equal a whole alphanumeric run, so that "md" is
// not found inside a longer word.
struct KindPhrases {
    std::vector<std::string_view> phrases;
    std::vector<std::string> tokens;
};

KindPhrases kindPhrases(CloudFileObjectKind kind) {
    switch (kind) {
    case CloudFileObjectKind::folder: return {{"文件夹", "目录"}, {}};
    case CloudFileObjectKind::document: {
        std::vector<std::string> tokens(defaultDocumentExtensions().begin(), defaultDocumentExtensions().end());
        // "word" is no file extension and so is missing from the default set, yet it names a
        // document.
        tokens.emplace_back("word");
        return {{"文档", "文稿"}, tokens};
    }
    case CloudFileObjectKind::image:
        return {{"图片", "图像", "照片", "图"}, {defaultImageExtensions().begin(), defaultImageExtensions().end()}};
    case CloudFileObjectKind::video:
        return {{"视频", "影片", "片子"}, {defaultVideoExtensions().begin(), defaultVideoExtensions().end()}};
    // `file` is the general kind and has no phrases. validateFileIntent skips the lookup for it,
    // since an empty table could never be grounded.
    case CloudFileObjectKind::file: return {};
    }
    return {};
}

std::vector<std::string_view> locationPhrases(CloudFileLocation location) {
    switch (location) {
    case CloudFileLocation::desktop: return {"桌面", "desktop"};
    case CloudFileLocation::downloads: return {"下载", "downloads"};
    case CloudFileLocation::documents: return {"文稿", "documents"};
    }
    return {};
}

// Words that talk about a name and are not part of it. A term such as "合同两个字" occurs in the query
// and so is grounded, but isValidFileNameTermRole refuses it because of "两个字".
constexpr std::array<std::string_view, 6> placeholderPhrases = {"两个字", "那几个字", "这几个字", "几个字", "字样", "什么的"};

// "doc"/"docx" ↔ "word", "md" ↔ "markdown", "jpg" ↔ "jpeg".
std::set<std::string> widenedByAliases(const std::set<std::string>& extensions) {
    // The set given is kept and only added to: {"docx"} becomes {"docx", "word"}, and {"jpg"}
    // becomes {"jpeg", "jpg"}. "doc" and "docx" do not bring in each other.
    std::set<std::string> widened = extensions;
    if (extensions.contains("doc") || extensions.contains("docx")) widened.insert("word");
    if (extensions.contains("md") || extensions.contains("markdown")) widened.insert({"md", "markdown"});
    if (extensions.contains("jpg") || extensions.contains("jpeg")) widened.insert({"jpg", "jpeg"});
    return widened;
}

// The extensions a file of this kind may have. Folder and file get an empty set, which would
// refuse every extension, so validateFileIntent treats both kinds before it asks.
const std::set<std::string>& kindExtensions(CloudFileObjectKind kind) {
    static const std::set<std::string> none;
    switch (kind) {
    case CloudFileObjectKind::document: return defaultDocumentExtensions();
    case CloudFileObjectKind::image: return defaultImageExtensions();
    case CloudFileObjectKind::video: return defaultVideoExtensions();
    default: return none;
    }
}

// Checks the form of each text and that no two are equal after folding. An empty list passes. Each
// new text is compared with all earlier ones, which is cheap because the callers limit the length
// first.
CloudSemanticValidationResult validateTextList(const std::vector<std::string>& texts) {
    std::vector<std::string> folded;
    for (const auto& text : texts) {
        if (!isValidTextValue(text)) return fail(Kind::invalidTextValue, text);
        std::string key = searchFold(text);
        if (std::find(folded.begin(), folded.end(), key) != folded.end()) return fail(Kind::duplicateTextValue, text);
        folded.push_back(std::move(key));
    }
    return {};
}

// The form is tested first, because an empty name would be found in any query.
bool isSiteNameGrounded(std::string_view name, std::string_view sourceText) {
    return isValidTextValue(name) && isGroundedInQuery(name, sourceText);
}

// The payload check: the own payload first, then the absence of the others.
CloudSemanticValidationResult checkPayloads(const CloudSemanticIntent& intent) {
    using D = CloudSemanticDecisionKind;
    // The order must be that of the enum below, whose values are the indexes.
    const bool has[] = {intent.application.has_value(), intent.website.has_value(),
                        intent.systemSettings.has_value(), intent.file.has_value(),
                        intent.calculation.has_value(), intent.reason.has_value()};
    enum { application, website, systemSettings, file, calculation, reason };
    // `missing` is the error for an absent own payload. With `own` at -1 that test is skipped and
    // each entry that is present counts as unexpected.
    auto onlyOwn = [&](int own, Kind missing) -> CloudSemanticValidationResult {
        if (own >= 0 && !has[own]) return fail(missing);
        for (int other = 0; other < 6; ++other) {
            if (other != own && has[other]) return fail(Kind::unexpectedPayload);
        }
        return {};
    };
    switch (intent.decision) {
    case D::applicationSearch: return onlyOwn(application, Kind::missingApplication);
    case D::websiteOpen: return onlyOwn(website, Kind::missingWebsite);
    case D::siteSearch:
        // This payload has no index in `has`, so its presence is tested by hand, and -1 then
        // demands that all six entries are absent.
        if (!intent.siteSearch) return fail(Kind::missingSiteSearch);
        return onlyOwn(-1, Kind::missingSiteSearch);
    case D::systemSettingsSearch: return onlyOwn(systemSettings, Kind::missingSystemSettings);
    case D::fileSearch: return onlyOwn(file, Kind::missingFile);
    case D::calculation: return onlyOwn(calculation, Kind::missingCalculation);
    case D::ambiguous:
    case D::unsupported:
        // Stops at 5 because index 5 is the reason, which these two decisions need. An unexpected
        // payload is reported before a missing reason.
        for (int other = 0; other < 5; ++other) {
            if (has[other]) return fail(Kind::unexpectedPayload);
        }
        if (!intent.reason) return fail(Kind::missingReason);
        return {};
    }
    return {};
}

// Divides the reasons between the two decisions without an answer. Each reason not listed belongs
// to `unsupported`, so a new ambiguity reason has to be added here or validateIntent refuses it
// under `ambiguous`.
bool isAmbiguityReason(CloudSemanticReason reason) {
    switch (reason) {
    case CloudSemanticReason::ambiguousIntent:
    case CloudSemanticReason::ambiguousApplication:
    case CloudSemanticReason::ambiguousFileCondition:
    case CloudSemanticReason::ambiguousCalculation: return true;
    default: return false;
    }
}

// Keeps the executor's error inside the wrapper, because rejectionReason needs it to tell stack,
// shape and number errors apart.
std::unexpected<Error> calculationError(CalculationProgramValidationError error) {
    Error wrapped = Error::of(Kind::invalidCalculation);
    wrapped.calculation = std::move(error);
    return std::unexpected(std::move(wrapped));
}

}  // namespace

// Exactly the union of the three default sets below: 8 document, 11 image and 10 video extensions
// make 29. An extension added to one of them must be added here too, or validateFileIntent refuses
// it as unsupported before it looks at the kind.
const std::set<std::string>& cloudSupportedFileExtensions() {
    static const std::set<std::string> extensions = {
        "3g2", "3gp", "avi",  "bmp", "doc",      "docx", "gif", "heic", "heif", "jpeg",
        "jpg", "m4v", "markdown", "md", "mkv",  "mov",  "mp4", "mpeg", "mpg",  "pages",
        "pdf", "png", "rtf",  "svg", "tif",      "tiff", "txt", "webm", "webp"};
    return extensions;
}

const std::set<std::string>& defaultDocumentExtensions() {
    static const std::set<std::string> extensions = {"doc", "docx", "markdown", "md", "pages", "pdf", "rtf", "txt"};
    return extensions;
}

const std::set<std::string>& defaultImageExtensions() {
    static const std::set<std::string> extensions = {"bmp", "gif",  "heic", "heif", "jpeg", "jpg",
                                                     "png", "svg", "tif",  "tiff", "webp"};
    return extensions;
}

const std::set<std::string>& defaultVideoExtensions() {
    static const std::set<std::string> extensions = {"3g2", "3gp", "avi", "m4v", "mkv",
                                                     "mov", "mp4", "mpeg", "mpg", "webm"};
    return extensions;
}

// The phrases are written without spaces because isModifiedDateGrounded strips the spaces from the
// query before it searches.
const std::vector<std::string_view>& cloudModifiedDatePhrases(CloudFileModifiedDate date) {
    static const std::vector<std::string_view> today = {"今天"};
    static const std::vector<std::string_view> yesterday = {"昨天"};
    static const std::vector<std::string_view> recent = {"最近7天", "近7天", "最近七天", "近七天", "一周内", "最近一周"};
    static const std::vector<std::string_view> month = {"本月", "这个月", "当月"};
    switch (date) {
    case CloudFileModifiedDate::today: return today;
    case CloudFileModifiedDate::yesterday: return yesterday;
    case CloudFileModifiedDate::recentSevenDays: return recent;
    case CloudFileModifiedDate::thisMonth: return month;
    }
    return today;
}

// Format characters count as well as control characters, so invisible ones such as the zero-width
// joiner are found. An emoji joined by one therefore makes a text invalid.
bool containsControlCharacter(std::string_view text) {
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    for (int32_t i = 0; i < unicode.length();) {
        const UChar32 scalar = unicode.char32At(i);
        // A character beyond U+FFFF takes two UTF-16 units, so the step is 1 or 2. A fixed step of
        // 1 would read the second half as a character of its own.
        i += U16_LENGTH(scalar);
        const auto category = u_charType(scalar);
        if (category == U_CONTROL_CHAR || category == U_FORMAT_CHAR) return true;
    }
    return false;
}

// The common form of every free text: not empty, no blank at either end, valid UTF-8, at most 48
// graphemes, no control or format character. Outer blanks are refused and not trimmed, so an
// accepted value can be used as it stands.
bool isValidTextValue(std::string_view text) {
    if (text.empty() || trimmingWhitespaceAndNewlines(text).size() != text.size()) return false;
    // Must stay ahead of the next line, so that graphemes and characters are only looked at in
    // well-formed text.
    if (!isValidUtf8(text)) return false;
    return graphemeCount(text) <= maximumTextValueCharacters && !containsControlCharacter(text);
}

bool containsNonLowercaseASCIIAlphanumeric(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')); });
}

// Splits at every byte that is not an ASCII letter or digit, which includes each byte of a Chinese
// character. "找Report_v2.PDF文件" gives {"pdf", "report", "v2"}.
std::set<std::string> lowercaseAlphanumericTokens(std::string_view text) {
    std::set<std::string> tokens;
    std::string run;
    for (char c : text) {
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) {
            run += lower;
        } else if (!run.empty()) {
            tokens.insert(std::move(run));
            // A moved-from string has an unspecified value, so it has to be cleared before the
            // next run is collected.
            run.clear();
        }
    }
    if (!run.empty()) tokens.insert(std::move(run));
    return tokens;
}

// Both sides are folded the same way and compared as substrings. An empty value would always
// match, so the callers here test isValidTextValue first.
bool isGroundedInQuery(std::string_view value, std::string_view sourceText) {
    return contains(searchFold(sourceText), searchFold(value));
}

// Checks the slots of the context, not the reply. Each slot must quote the query and hold at least
// one byte.
CloudSemanticValidationResult validateFileSizeSlots(const std::vector<CloudFileSizeSlot>& slots,
                                                    std::string_view sourceText) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const auto& slot = slots[i];
        // The identifiers follow the position: "s0", "s1" and so on. This makes them unique
        // without a separate test, so the lookup in validateFileConditions can match one slot at
        // most.
        const std::string expected = "s" + std::to_string(i);
        if (slot.id != expected) {
            Error error = Error::withText(Kind::invalidFileSizeSlotID, expected);
            error.actual = slot.id;
            return std::unexpected(std::move(error));
        }
        if (!isValidTextValue(slot.sourceText) || slot.bytes < 1) return fail(Kind::invalidFileSizeSlot, slot.id);
        if (!isGroundedInQuery(slot.sourceText, sourceText)) return fail(Kind::ungroundedFileSizeSlot, slot.id);
    }
    return {};
}

// Looks for whole tokens, so a query with "docx" does not ground "doc". "word" grounds both of
// these, while "md" and "markdown", like "jpg" and "jpeg", stand for each other.
bool isFileExtensionGrounded(std::string_view extension, std::string_view sourceText) {
    const auto tokens = lowercaseAlphanumericTokens(searchFold(sourceText));
    const std::string value(extension);
    if (tokens.contains(value)) return true;
    if ((value == "doc" || value == "docx") && tokens.contains("word")) return true;
    if ((value == "md" || value == "markdown") && (tokens.contains("md") || tokens.contains("markdown"))) return true;
    if ((value == "jpg" || value == "jpeg") && (tokens.contains("jpg") || tokens.contains("jpeg"))) return true;
    return false;
}

// Tells a real part of a file name from a word that describes the file. With the extension "docx"
// and the query "word 文件", the term "word" is refused: it is an alias of the extension and no cue
// introduces it. With "名字叫 word 的文件" it is accepted.
bool isValidFileNameTermRole(std::string_view term, const std::set<std::string>& extensions,
                             std::string_view sourceText) {
    const std::string folded = searchFold(term);
    for (auto phrase : placeholderPhrases) {
        if (contains(folded, phrase)) return false;
    }
    // ".pdf" and "pdf" count as the same extension. The cue search below still uses the term with
    // its dot.
    const std::string bare = folded.starts_with('.') ? folded.substr(1) : folded;
    if (!widenedByAliases(extensions).contains(bare)) return true;
    // A requested extension used as a name: only when the query introduces it
    // as one ("名字叫 word 的文件").
    const CloudRegex cue(
        "(?:文件名称|文件名|名称|名字|标题|名为|叫)[\\s“”\"'：:中里内为叫含有带包沾着像相关的]{0,12}" + regexLiteral(folded));
    // Up to 12 filler characters may stand between the cue and the term. A pattern that fails to
    // compile counts as no cue, so the term is refused.
    return cue.isValid() && cue.search(searchFold(sourceText));
}

// Spaces are dropped first, so "最近 7 天" matches "最近7天".
bool isModifiedDateGrounded(CloudFileModifiedDate date, std::string_view sourceText) {
    const std::string text = withoutSpaces(searchFold(sourceText));
    const auto& phrases = cloudModifiedDatePhrases(date);
    return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view phrase) { return contains(text, phrase); });
}

// Compares the intent with the conditions the context already requires, then grounds the date and
// the location. A mismatch is reported before a missing grounding.
CloudSemanticValidationResult validateFileConditions(const CloudFileSearchIntent& intent,
                                                     const CloudSemanticValidationContext& context) {
    // Size slots and a required comparison must come together; one without the other is an error
    // of the context, not of the intent. With slots present the intent has to name one of them and
    // use the same comparison.
    if (!context.fileSizeSlots.empty()) {
        if (!context.requiredFileSizeComparison) return fail(Kind::invalidFileSizeContext);
        if (!intent.size) return fail(Kind::missingFileSizeCondition);
        const bool known = std::any_of(context.fileSizeSlots.begin(), context.fileSizeSlots.end(),
                                       [&](const CloudFileSizeSlot& slot) { return slot.id == intent.size->sizeID; });
        if (!known) return fail(Kind::unknownFileSizeID, intent.size->sizeID);
        if (intent.size->comparison != *context.requiredFileSizeComparison) return fail(Kind::fileSizeComparisonMismatch);
    } else {
        // Without slots there is nothing a size could refer to, so any size is refused.
        if (context.requiredFileSizeComparison) return fail(Kind::invalidFileSizeContext);
        if (intent.size) return fail(Kind::unexpectedFileSizeCondition);
    }
    if (context.requiredFileObjectKind) {
        const auto required = *context.requiredFileObjectKind;
        // If an image is required, `image` and the general `file` are both accepted. A required
        // folder accepts only `folder`, and a required `file` accepts only `file`. An empty list
        // has nothing to compare and passes.
        for (auto kind : intent.objectKinds) {
            const bool allowed = required == CloudFileObjectKind::folder
                                     ? kind == CloudFileObjectKind::folder
                                     : (kind == required || kind == CloudFileObjectKind::file);
            if (!allowed) return fail(Kind::fileObjectKindMismatch);
        }
    }
    if (!context.requiredFileExtensions.empty()) {
        // Each extension must be one of the required set, but not all of that set has to appear.
        for (const auto& extension : intent.fileExtensions) {
            if (!context.requiredFileExtensions.contains(extension)) return fail(Kind::fileExtensionsMismatch);
        }
    }
    // An absent date compares unequal to a required one, so leaving it out fails just like a wrong
    // date. The location below follows the same rule.
    if (context.requiredModifiedDate && intent.modifiedDate != context.requiredModifiedDate) {
        return fail(Kind::fileModifiedDateMismatch);
    }
    if (context.requiredLocation && intent.location != context.requiredLocation) {
        return fail(Kind::fileLocationMismatch);
    }
    if (intent.modifiedDate && !isModifiedDateGrounded(*intent.modifiedDate, context.sourceText)) {
        Error error = Error::of(Kind::ungroundedModifiedDate);
        error.modifiedDate = intent.modifiedDate;
        return std::unexpected(std::move(error));
    }
    if (intent.location) {
        const std::string folded = searchFold(context.sourceText);
        const auto phrases = locationPhrases(*intent.location);
        if (std::none_of(phrases.begin(), phrases.end(), [&](std::string_view phrase) { return contains(folded, phrase); })) {
            Error error = Error::of(Kind::ungroundedLocation);
            error.location = intent.location;
            return std::unexpected(std::move(error));
        }
    }
    return {};
}

// Runs from single values to their combination: name terms, kind, extensions, then how these fit
// together, then the context, and last whether anything narrows the search.
CloudSemanticValidationResult validateFileIntent(const CloudFileSearchIntent& intent,
                                                 const CloudSemanticValidationContext& context) {
    const std::string_view source = context.sourceText;
    if (intent.nameTerms.size() > 4) return failCount(Kind::tooManyNameTerms, intent.nameTerms.size());
    if (auto valid = validateTextList(intent.nameTerms); !valid) return valid;
    for (const auto& term : intent.nameTerms) {
        if (!isGroundedInQuery(term, source)) return fail(Kind::ungroundedFileNameTerm, term);
    }

    if (intent.objectKinds.size() > 1) return failCount(Kind::tooManyObjectKinds, intent.objectKinds.size());
    // `file` claims nothing about the kind, so it needs no grounding. Any other kind does.
    if (intent.objectKinds.size() == 1 && intent.objectKinds.front() != CloudFileObjectKind::file) {
        const auto kind = intent.objectKinds.front();
        const auto table = kindPhrases(kind);
        const std::string folded = searchFold(source);
        const auto tokens = lowercaseAlphanumericTokens(folded);
        // A phrase or an extension of the kind is enough: "png" in the query grounds `image`
        // although no word for a picture appears.
        const bool grounded =
            std::any_of(table.phrases.begin(), table.phrases.end(), [&](std::string_view p) { return contains(folded, p); }) ||
            std::any_of(table.tokens.begin(), table.tokens.end(), [&](const std::string& t) { return tokens.contains(t); });
        if (!grounded) {
            Error error = Error::of(Kind::ungroundedFileObjectKind);
            error.objectKind = kind;
            return std::unexpected(std::move(error));
        }
    }

    if (intent.fileExtensions.size() > 8) return failCount(Kind::tooManyFileExtensions, intent.fileExtensions.size());
    // Finds duplicates and afterwards serves as the set of requested extensions for the role
    // check.
    std::set<std::string> seen;
    for (const auto& extension : intent.fileExtensions) {
        const bool wellFormed = isValidTextValue(extension) && !containsNonLowercaseASCIIAlphanumeric(extension) &&
                                cloudSupportedFileExtensions().contains(extension);
        if (!wellFormed) return fail(Kind::unsupportedFileExtension, extension);
        if (!seen.insert(extension).second) return fail(Kind::duplicateFileExtension, extension);
        if (!isFileExtensionGrounded(extension, source)) return fail(Kind::ungroundedFileExtension, extension);
    }

    // Can't be merged into the first loop over the terms, because the role depends on the full set
    // of accepted extensions.
    for (const auto& term : intent.nameTerms) {
        if (!isValidFileNameTermRole(term, seen, source)) return fail(Kind::invalidFileNameTermRole, term);
    }

    if (intent.objectKinds.size() == 1) {
        const auto kind = intent.objectKinds.front();
        // A folder may carry name terms, a location and a usage, but no extension, size or
        // modified date.
        if (kind == CloudFileObjectKind::folder) {
            if (!intent.fileExtensions.empty() || intent.size || intent.modifiedDate) {
                return fail(Kind::folderHasFileMetadata);
            }
        } else if (kind != CloudFileObjectKind::file) {
            for (const auto& extension : intent.fileExtensions) {
                // Refuses contradictions such as `image` with "pdf", even when the query grounds
                // both of them.
                if (!kindExtensions(kind).contains(extension)) {
                    Error error = Error::withText(Kind::incompatibleFileExtension, extension);
                    error.objectKind = kind;
                    return std::unexpected(std::move(error));
                }
            }
        }
    }

    if (auto conditions = validateFileConditions(intent, context); !conditions) return conditions;

    if (intent.usage == CloudFileUsage::lastUsed && !LocalNameSearchIntent::isRecentlyUsedRequest(source)) {
        return fail(Kind::ungroundedFileUsage);
    }

    // The location is left out on purpose of this test: `file` on the desktop with no other
    // condition is fileQueryTooBroad, while adding one name term makes it acceptable.
    const bool narrows = !intent.nameTerms.empty() || !intent.fileExtensions.empty() ||
                         (!intent.objectKinds.empty() && intent.objectKinds.front() != CloudFileObjectKind::file) ||
                         intent.size || intent.usage || intent.modifiedDate;
    if (!narrows) return fail(Kind::fileQueryTooBroad);
    return {};
}

// The success value holds the decision and a copy of its one payload, so it does not depend on
// `intent` afterwards. The checks before the switch apply to every decision, so a faulty size slot
// in the context also refuses a website or a calculation.
std::expected<ValidatedCloudSemanticIntent, CloudSemanticIntentValidationError> validateIntent(
    const CloudSemanticIntent& intent, const CloudSemanticValidationContext& context) {
    using D = CloudSemanticDecisionKind;
    if (intent.schemaVersion != 1) return std::unexpected(Error::withNumber(Kind::unsupportedSchemaVersion, intent.schemaVersion));
    if (trimmingWhitespaceAndNewlines(context.sourceText).empty()) return fail(Kind::emptySourceText);
    if (auto slots = validateFileSizeSlots(context.fileSizeSlots, context.sourceText); !slots) {
        return std::unexpected(slots.error());
    }
    // Must precede the switch. Its cases dereference the optional payload of their decision
    // without a test and rely on this call having found it.
    if (auto payloads = checkPayloads(intent); !payloads) return std::unexpected(payloads.error());

    const std::string_view source = context.sourceText;
    switch (intent.decision) {
    case D::applicationSearch: {
        // The names are checked for number, form and duplicates but are not searched for in the
        // query. An empty list passes.
        const auto& names = intent.application->suggestedNames;
        if (names.size() > 5) return failCount(Kind::tooManySuggestedApplicationNames, names.size());
        if (auto valid = validateTextList(names); !valid) return std::unexpected(valid.error());
        return ValidatedCloudSemanticIntent{intent.decision, *intent.application};
    }
    case D::websiteOpen:
        if (!isSiteNameGrounded(intent.website->siteName, source)) {
            return fail(Kind::ungroundedWebsiteName, intent.website->siteName);
        }
        return ValidatedCloudSemanticIntent{intent.decision, *intent.website};
    case D::siteSearch: {
        const auto& search = *intent.siteSearch;
        if (!isSiteNameGrounded(search.siteName, source)) return fail(Kind::ungroundedWebsiteName, search.siteName);
        // Form before grounding, so a malformed keyword is reported as invalidTextValue and not as
        // missing from the query.
        if (!isValidTextValue(search.keyword)) return fail(Kind::invalidTextValue, search.keyword);
        if (!isGroundedInQuery(search.keyword, source)) return fail(Kind::ungroundedSiteSearchKeyword, search.keyword);
        return ValidatedCloudSemanticIntent{intent.decision, search};
    }
    case D::systemSettingsSearch: {
        const auto& ids = intent.systemSettings->settingIDs;
        if (ids.empty()) return fail(Kind::emptySystemSettingIDs);
        if (ids.size() > 3) return failCount(Kind::tooManySystemSettingIDs, ids.size());
        // Looks for each identifier among those before it. For {a, b, a} the third is found in {a,
        // b} and is the one reported.
        for (std::size_t i = 1; i < ids.size(); ++i) {
            if (std::find(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(i), ids[i]) != ids.begin() + static_cast<std::ptrdiff_t>(i)) {
                Error error = Error::of(Kind::duplicateSystemSettingID);
                error.settingID = ids[i];
                return std::unexpected(std::move(error));
            }
        }
        return ValidatedCloudSemanticIntent{intent.decision, *intent.systemSettings};
    }
    case D::fileSearch:
        if (auto file = validateFileIntent(*intent.file, context); !file) return std::unexpected(file.error());
        return ValidatedCloudSemanticIntent{intent.decision, *intent.file};
    case D::calculation: {
        // The slots come from the context and are checked before the program, because the program
        // refers to them. All three errors leave through calculationError, so the kind is the same
        // and the nested error makes the difference.
        if (auto slots = CalculationProgramExecutor::validateNumberSlots(context.calculationNumbers); !slots) {
            return calculationError(slots.error());
        }
        if (context.calculationNumbers.size() > CalculationProgramExecutor::maximumSlots) {
            return calculationError({CalculationProgramValidationError::TooManySourceNumbers{context.calculationNumbers.size()}});
        }
        if (auto program = CalculationProgramExecutor::validateProgram(*intent.calculation, context.calculationNumbers);
            !program) {
            return calculationError(program.error());
        }
        return ValidatedCloudSemanticIntent{intent.decision, *intent.calculation};
    }
    case D::ambiguous:
    case D::unsupported: {
        const auto reason = *intent.reason;
        // Both sides are booleans, so this one test covers both directions: an ambiguity reason
        // under `unsupported` fails, and so does any other reason under `ambiguous`.
        if (isAmbiguityReason(reason) != (intent.decision == D::ambiguous)) {
            Error error = Error::of(Kind::reasonDoesNotMatchDecision);
            error.reason = reason;
            return std::unexpected(std::move(error));
        }
        return ValidatedCloudSemanticIntent{intent.decision, reason};
    }
    }
    // Reached only if the decision matches none of the cases, since each case returns.
    return fail(Kind::unexpectedPayload);
}

}  // namespace tavrin
