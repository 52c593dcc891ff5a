/*
 * Checks intent envelopes and requests against fixed limits and reads a model's reply strictly.
 * decodeStrict takes raw text through parsing, a walk over the keys, plain decoding and finally
 * validated(), and stops at the first failure. validated() also serves envelopes that never were
 * JSON: it checks the version, then which payload and reason are present, and only then the
 * contents through checkPayload. The small rule functions return the first broken rule with the
 * field's name, which describe() turns into a message. Nothing is repaired or trimmed on the way:
 * a value passes unchanged or is refused.
 */
#include "core/intent/IntentValidation.h"

#include "core/text/Graphemes.h"
#include "core/text/WhitespaceTrimming.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <initializer_list>

namespace tavrin {

namespace {

using Kind = IntentValidationError::Kind;
using Json = strict_json::Json;
using Result = std::expected<void, IntentValidationError>;

// Builds the failure that the rules return. For a list that is too long, name is the field and
// number the actual count: nine name terms give "nameTerms" and 9.
Result fails(Kind kind, std::string name = {}, std::int64_t number = 0) {
    return std::unexpected(IntentValidationError::field(kind, std::move(name), number));
}

// Limits count graphemes, not UTF-8 bytes, so a Chinese character of three bytes uses up one of
// the 512.
std::int64_t characters(std::string_view text) { return static_cast<std::int64_t>(graphemeCount(text)); }

std::string lowercased(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result independent of the system language. Under Turkish rules
    // "FILE:" would become "fıle:" with a dotless i, and the prefix comparisons would miss it.
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

// The rule shared by free-text fields. Emptiness is judged on the trimmed text, so a value of
// blanks counts as empty, but the length includes surrounding blanks because the value is kept
// untrimmed. The order decides which error is reported when several apply.
Result textRule(std::string_view value, const std::string& name) {
    if (trimmedIntentText(value).empty()) return fails(Kind::emptyField, name);
    if (characters(value) > 512) return fails(Kind::fieldTooLong, name);
    if (containsUnsafeControl(value)) return fails(Kind::unsafeValue, name);
    return {};
}

Result pathRule(std::string_view value, const std::string& name) {
    // A slash or backslash is refused anywhere, a tilde only at the start: "notes~1" passes,
    // "~notes" and "a/b" do not.
    if (value.find('/') != std::string_view::npos || value.find('\\') != std::string_view::npos || value.starts_with('~')) {
        return fails(Kind::unsafeValue, name);
    }
    return {};
}

// Looser than pathRule, because a web query may contain a slash: "tcp/ip" passes. A scheme
// separator is refused anywhere, while the listed prefixes count only at the very start, so "what
// is file: for" passes and "File:x" does not. The prefixes must stay in lower case, since they are
// compared with lowercased text.
Result linkRule(std::string_view value, const std::string& name) {
    const std::string lower = lowercased(value);
    if (lower.find("://") != std::string::npos) return fails(Kind::unsafeValue, name);
    for (std::string_view prefix : {"javascript:", "file:", "data:", "~/", "/users/", "/private/"}) {
        if (lower.starts_with(prefix)) return fails(Kind::unsafeValue, name);
    }
    return {};
}

bool isValidExtension(std::string_view extension) {
    // The size is in bytes, which equals characters here because the loop lets only ASCII through.
    // A dot is not in the allowed set, so "tar.gz" is refused as well as ".gz".
    if (extension.empty() || extension.size() > 12 || extension.front() == '.') return false;
    for (unsigned char c : extension) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                             c == '_';
        if (!allowed) return false;
    }
    return true;
}

Result expressionRule(std::string_view value) {
    const std::string name = "expression";
    if (auto text = textRule(value, name); !text) return text;
    // textRule lets tab and newline pass; an expression must also stay on one line, though a tab
    // is still accepted.
    if (value.find('\n') != std::string_view::npos) return fails(Kind::unsafeValue, name);
    const std::string lower = lowercased(value);
    // Matched anywhere in the text, not just at the start. The last entry is two backslashes in a
    // row; a single one passes. Lowercasing matters only for the entries with letters, such as
    // "HTTP:".
    for (std::string_view part : {";", "|", "`", "$(", "${", "http:", "https:", "file:", "\\\\"}) {
        if (lower.find(part) != std::string::npos) return fails(Kind::unsafeValue, name);
    }
    return {};
}

Result nameLikeRule(std::string_view value, const std::string& name, std::int64_t limit) {
    if (auto text = textRule(value, name); !text) return text;
    // textRule has already capped the value at 512, so limit takes effect only when it is smaller.
    // With a limit of 80, a name of 81 graphemes passes textRule and fails here.
    if (characters(value) > limit) return fails(Kind::fieldTooLong, name);
    return pathRule(value, name);
}

// The list sizes are checked before any element, so an oversized list is refused without reading
// its entries. Empty lists and absent conditions are accepted, which means a file payload with no
// criteria passes.
Result checkFile(const IntentFilePayloadV2& file) {
    if (file.nameTerms.size() > 8) return fails(Kind::tooManyValues, "nameTerms", static_cast<std::int64_t>(file.nameTerms.size()));
    if (file.fileExtensions.size() > 8) {
        return fails(Kind::tooManyValues, "fileExtensions", static_cast<std::int64_t>(file.fileExtensions.size()));
    }
    for (const auto& term : file.nameTerms) {
        if (auto text = textRule(term, "nameTerms"); !text) return text;
        if (auto path = pathRule(term, "nameTerms"); !path) return path;
    }
    for (const auto& extension : file.fileExtensions) {
        // The error carries the offending extension itself rather than the field name, and
        // describe() shows it.
        if (!isValidExtension(extension)) return fails(Kind::invalidExtension, extension);
    }
    // Both ends are inclusive: 0 and 1'000'000'000'000'000 bytes pass.
    if (file.size && (file.size->bytes < 0 || file.size->bytes > 1'000'000'000'000'000)) {
        return fails(Kind::invalidByteCount, {}, file.size->bytes);
    }
    return {};
}

// Precondition: the decision's own payload is present, since the optionals are dereferenced
// without a test. validated() ensures this with carriesOwnPayload before calling; a new decision
// needs its case in both functions.
Result checkPayload(const IntentEnvelopeV2& e) {
    using D = IntentDecisionV2;
    switch (e.decision) {
    case D::searchApplication: {
        const auto& names = e.application->suggestedNames;
        if (names.size() > 5) return fails(Kind::tooManyValues, "suggestedNames", static_cast<std::int64_t>(names.size()));
        for (const auto& name : names) {
            if (auto text = textRule(name, "suggestedNames"); !text) return text;
            if (auto path = pathRule(name, "suggestedNames"); !path) return path;
        }
        return {};
    }
    case D::searchFile:
    case D::searchContent:
    case D::searchRecentFile:
    case D::openTarget: return checkFile(*e.file);
    case D::copyVaultItem:
    case D::pasteVaultItem:
        // An absent label is fine, but a label that is present may not be blank.
        if (e.vault->label) return nameLikeRule(*e.vault->label, "label", 100);
        return {};
    case D::websiteSearch: {
        const auto& site = e.website->siteName;
        const auto& query = e.website->query;
        if (auto text = textRule(site, "siteName"); !text) return text;
        if (auto text = textRule(query, "query"); !text) return text;
        // Both tighter limits report "website" rather than the single field. A query of 301 to 512
        // graphemes ends here; a longer one has already failed in textRule under its own name.
        if (characters(site) > 64 || characters(query) > 300) return fails(Kind::fieldTooLong, "website");
        if (auto link = linkRule(site, "siteName"); !link) return link;
        return linkRule(query, "query");
    }
    case D::calculate: return expressionRule(e.calculation->expression);
    case D::openSystemSetting: return nameLikeRule(e.systemSetting->settingName, "settingName", 80);
    case D::menuCommand: return nameLikeRule(e.menuCommand->commandName, "commandName", 120);
    case D::compoundTask: {
        const auto count = static_cast<std::int64_t>(e.compound->steps.size());
        // An empty step list is treated like an absent payload, so an accepted compound task has
        // one to three steps.
        if (count == 0) return std::unexpected(IntentValidationError::of(Kind::missingPayload));
        if (count > 3) return std::unexpected(IntentValidationError::count(Kind::tooManySteps, count));
        return {};
    }
    case D::ambiguous:
    case D::unsupported: return {};
    }
    return {};
}

// Whether the decision's own payload is the one present.
bool carriesOwnPayload(const IntentEnvelopeV2& e) {
    using D = IntentDecisionV2;
    switch (e.decision) {
    case D::searchApplication: return e.application.has_value();
    case D::searchFile:
    case D::searchContent:
    case D::searchRecentFile:
    case D::openTarget: return e.file.has_value();
    case D::copyVaultItem:
    case D::pasteVaultItem: return e.vault.has_value();
    case D::websiteSearch: return e.website.has_value();
    case D::calculate: return e.calculation.has_value();
    case D::openSystemSetting: return e.systemSetting.has_value();
    case D::menuCommand: return e.menuCommand.has_value();
    case D::compoundTask: return e.compound.has_value();
    case D::ambiguous:
    case D::unsupported: return false;
    }
    return false;
}

// The first key of `object` outside `allowed`, in the object's own order.
std::optional<std::string> firstUnknownKey(const Json& object, std::initializer_list<std::string_view> allowed) {
    for (const auto& [key, value] : object.items()) {
        bool known = false;
        for (std::string_view name : allowed) known = known || key == name;
        if (!known) return key;
    }
    return std::nullopt;
}

// Finds the first key that the envelope does not define and reports its path, such as "root.extra"
// or "file.size.unit". It judges key names only; values of a wrong type are skipped and left to
// decodeEnvelope. The key lists here must match the fields that decodeEnvelope reads, or a newly
// added field would be refused before decoding.
std::optional<IntentValidationError> keyWalk(const Json& root) {
    const auto unknown = [](const Json& object, std::string_view path,
                            std::initializer_list<std::string_view> allowed) -> std::optional<IntentValidationError> {
        if (auto key = firstUnknownKey(object, allowed)) {
            return IntentValidationError::field(Kind::unknownField, std::string(path) + "." + *key);
        }
        return std::nullopt;
    };
    // Gives null for a key that is absent or whose value is not an object. Otherwise the pointer
    // refers into the parsed document and is valid only as long as that document lives.
    const auto object = [&](const Json& parent, std::string_view key) -> const Json* {
        const auto found = parent.find(key);
        return found != parent.end() && found->is_object() ? &*found : nullptr;
    };
    if (auto e = unknown(root, "root", {"schemaVersion", "decision", "application", "file", "website", "vault",
                                        "calculation", "systemSetting", "menuCommand", "compound", "reason"})) {
        return e;
    }
    if (const Json* a = object(root, "application")) {
        if (auto e = unknown(*a, "application", {"category", "suggestedNames"})) return e;
    }
    if (const Json* f = object(root, "file")) {
        if (auto e = unknown(*f, "file", {"nameTerms", "objectKinds", "fileExtensions", "modifiedDate", "location", "size"})) {
            return e;
        }
        // Nested inside the walk over "file" so that an unknown key of the file itself is reported
        // before one in its size.
        if (const Json* s = object(*f, "size")) {
            if (auto e = unknown(*s, "file.size", {"comparison", "bytes"})) return e;
        }
    }
    if (const Json* w = object(root, "website")) {
        if (auto e = unknown(*w, "website", {"siteName", "query"})) return e;
    }
    if (const Json* v = object(root, "vault")) {
        if (auto e = unknown(*v, "vault", {"kind", "label"})) return e;
    }
    if (const Json* c = object(root, "calculation")) {
        if (auto e = unknown(*c, "calculation", {"expression"})) return e;
    }
    if (const Json* s = object(root, "systemSetting")) {
        if (auto e = unknown(*s, "systemSetting", {"settingName"})) return e;
    }
    if (const Json* m = object(root, "menuCommand")) {
        if (auto e = unknown(*m, "menuCommand", {"commandName"})) return e;
    }
    if (const Json* c = object(root, "compound")) {
        if (auto e = unknown(*c, "compound", {"steps"})) return e;
        const auto steps = c->find("steps");
        if (steps != c->end() && steps->is_array()) {
            // The steps are walked only if every entry is an object. With one entry of another
            // type, none is walked, and the array goes to decodeEnvelope as it stands.
            bool allObjects = true;
            for (const auto& step : *steps) allObjects = allObjects && step.is_object();
            if (allObjects) {
                for (std::size_t i = 0; i < steps->size(); ++i) {
                    // The path holds the zero-based index: an unknown "target" in the second step
                    // gives "compound.steps.1.target".
                    if (auto e = unknown((*steps)[i], "compound.steps." + std::to_string(i), {"kind"})) return e;
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::string_view trimmedIntentText(std::string_view text) { return trimmingWhitespaceAndNewlines(text); }

bool containsUnsafeControl(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 scalar = 0;
        // Reads one code point and moves offset past it, which is what ends the loop; an
        // ill-formed sequence yields a negative value.
        U8_NEXT(bytes, offset, length, scalar);
        if (scalar < 0) return true;  // not UTF-8: never shown
        // Tab and newline are themselves control characters, so they have to be let through before
        // the category test. Carriage return gets no such exception.
        if (scalar == U'\t' || scalar == U'\n') continue;
        const auto category = u_charType(scalar);
        // Format characters are invisible but can change how text is displayed, for example the
        // right-to-left override U+202E. The zero-width joiner U+200D belongs to the same
        // category.
        if (category == U_CONTROL_CHAR || category == U_FORMAT_CHAR) return true;
    }
    return false;
}

std::string describe(const IntentValidationError& error) {
    // Built for every kind, though only some messages use it; kinds without a number of their own
    // ignore it.
    const std::string number = std::to_string(error.number);
    switch (error.kind) {
    case Kind::unsupportedSchemaVersion: return "不支持的意图协议版本：" + number;
    case Kind::sourceTextTooLong: return "意图输入超过长度限制：" + number + "。";
    case Kind::emptyField: return "意图字段不能为空：" + error.text + "。";
    case Kind::fieldTooLong: return "意图字段过长：" + error.text + "。";
    case Kind::tooManyValues: return "意图字段数量超限：" + error.text + "（" + number + "）。";
    case Kind::unsafeValue: return "意图字段包含不允许的值：" + error.text + "。";
    case Kind::invalidExtension: return "不支持的文件扩展名：" + error.text + "。";
    case Kind::invalidByteCount: return "文件大小条件无效：" + number + "。";
    case Kind::tooManySteps: return "多步骤计划超过上限：" + number + "。";
    case Kind::unknownField: return "意图包含未知字段：" + error.text + "。";
    case Kind::emptySourceText: return "意图输入不能为空。";
    case Kind::decisionPayloadMismatch: return "意图决策与返回字段不匹配。";
    case Kind::missingPayload: return "意图缺少必要字段。";
    case Kind::reasonNotAllowed: return "当前决策不能携带拒绝原因。";
    }
    return "意图缺少必要字段。";
}

std::expected<IntentEnvelopeV2, IntentValidationError> validated(const IntentEnvelopeV2& e) {
    if (e.schemaVersion != 2) {
        return std::unexpected(IntentValidationError::count(Kind::unsupportedSchemaVersion, e.schemaVersion));
    }
    // Counts the payloads present. A new payload field has to be added to this sum, or an envelope
    // carrying it beside another payload would still count as one.
    const int payloads = int(e.application.has_value()) + int(e.file.has_value()) + int(e.website.has_value()) +
                         int(e.vault.has_value()) + int(e.calculation.has_value()) +
                         int(e.systemSetting.has_value()) + int(e.menuCommand.has_value()) +
                         int(e.compound.has_value());
    // The two refusing decisions leave early: they need a reason and no payload, so the payload
    // checks below never see them.
    if (e.decision == IntentDecisionV2::ambiguous || e.decision == IntentDecisionV2::unsupported) {
        if (payloads > 0 || !e.reason) return std::unexpected(IntentValidationError::of(Kind::reasonNotAllowed));
        return e;
    }
    if (e.reason) return std::unexpected(IntentValidationError::of(Kind::reasonNotAllowed));
    if (payloads == 0) return std::unexpected(IntentValidationError::of(Kind::missingPayload));
    // With exactly one payload present, carriesOwnPayload tells whether it is the right one. A
    // searchFile decision with only a website payload is a mismatch, and so is one with both file
    // and website. This must precede checkPayload, which dereferences that payload.
    if (payloads > 1 || !carriesOwnPayload(e)) return std::unexpected(IntentValidationError::of(Kind::decisionPayloadMismatch));
    if (auto checked = checkPayload(e); !checked) return std::unexpected(checked.error());
    return e;
}

// The session hints are accepted without any check; only the version and the source text can make
// a request fail.
std::expected<void, IntentValidationError> validateRequest(std::int64_t schemaVersion, std::string_view sourceText,
                                                           const IntentSessionHintsV2&) {
    if (schemaVersion != 2) {
        return std::unexpected(IntentValidationError::count(Kind::unsupportedSchemaVersion, schemaVersion));
    }
    const std::string_view trimmed = trimmedIntentText(sourceText);
    if (trimmed.empty()) return std::unexpected(IntentValidationError::of(Kind::emptySourceText));
    // Measured on the trimmed text, unlike the envelope's fields: 1000 graphemes followed by a
    // newline still pass.
    if (const auto length = characters(trimmed); length > 1000) {
        return std::unexpected(IntentValidationError::count(Kind::sourceTextTooLong, length));
    }
    return {};
}

std::expected<IntentEnvelopeV2, IntentDecodeFailure> decodeStrict(std::string_view content) {
    auto parsed = strict_json::parse(content);
    if (!parsed) return std::unexpected(IntentDecodeFailure{parsed.error()});
    if (!parsed->is_object()) {
        // Valid JSON that is not an object, such as a list, is reported as an unknown field at
        // "root".
        return std::unexpected(IntentDecodeFailure{IntentValidationError::field(Kind::unknownField, "root")});
    }
    // Must run before decodeEnvelope, which ignores unknown keys and would drop them without a
    // trace.
    if (auto unknown = keyWalk(*parsed)) return std::unexpected(IntentDecodeFailure{*unknown});
    auto decoded = decodeEnvelope(*parsed);
    if (!decoded) return std::unexpected(IntentDecodeFailure{decoded.error()});
    auto valid = validated(*decoded);
    if (!valid) return std::unexpected(IntentDecodeFailure{valid.error()});
    // The envelope sits inside the expected, so without the move it would be copied into the
    // result.
    return std::move(*valid);
}

}  // namespace tavrin
