/*
 * Converts intent envelopes and session hints between structs and JSON. Decoding walks the
 * document in a fixed order and stops at the first problem, returning a path such as
 * `$.file.size.bytes`; nothing partly decoded reaches the caller. Small typed readers handle
 * single members, record decoders combine them, and `decodeEnvelope` joins the records. These
 * decoders check types, enumeration names and integer range, not whether the payloads fit the
 * decision, and they pass over unknown keys. Encoding writes keys in a set order and omits empty
 * optionals, which decoding reads back as empty.
 */
#include "core/intent/IntentEnvelopeV2.h"

namespace tavrin {

namespace {

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;
template <class T>
using Decoded = std::expected<T, IntentDecodingError>;

// Returns an unexpected value without a result type, so one helper serves functions with different
// `Decoded<T>` results.
std::unexpected<IntentDecodingError> failAt(std::string path) { return std::unexpected(IntentDecodingError{std::move(path)}); }

// Joins path parts with a dot: `$.file` and `size` give `$.file.size`. Array indexes are appended
// by the callers, without a dot.
std::string at(std::string_view parent, std::string_view key) { return std::string(parent) + "." + std::string(key); }

// The member, or null when absent or JSON null.
const Json* present(const Json& object, std::string_view key) {
    // The returned pointer refers into the caller's document and is valid only while that document
    // lives unchanged.
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

// A value that is not a string and a string that names no case fail alike, with the same path.
template <class E>
Decoded<E> enumValue(const Json& value, const std::string& path) {
    if (!value.is_string()) return failAt(path);
    auto decoded = enumFromText<E>(value.get_ref<const std::string&>());
    if (!decoded) return failAt(path);
    return *decoded;
}

// Absent, null, wrongly typed and unknown values all give the member's own path, so the path shows
// where decoding stopped but not which of these it was.
template <class E>
Decoded<E> requiredEnum(const Json& object, std::string_view key, std::string_view parent) {
    const Json* value = present(object, key);
    if (!value) return failAt(at(parent, key));
    return enumValue<E>(*value, at(parent, key));
}

template <class E>
Decoded<std::optional<E>> optionalEnum(const Json& object, std::string_view key, std::string_view parent) {
    const Json* value = present(object, key);
    // Only absence or null gives an empty result. An unknown name goes on to `enumValue` and
    // fails, so it can't pass for a missing value.
    if (!value) return std::optional<E>();
    auto decoded = enumValue<E>(*value, at(parent, key));
    if (!decoded) return std::unexpected(decoded.error());
    return std::optional<E>(*decoded);
}

Decoded<std::string> requiredText(const Json& object, std::string_view key, std::string_view parent) {
    const Json* value = present(object, key);
    if (!value || !value->is_string()) return failAt(at(parent, key));
    return value->get<std::string>();
}

Decoded<std::optional<std::string>> optionalText(const Json& object, std::string_view key, std::string_view parent) {
    const Json* value = present(object, key);
    if (!value) return std::optional<std::string>();
    if (!value->is_string()) return failAt(at(parent, key));
    return std::optional<std::string>(value->get<std::string>());
}

// An empty array is accepted, a missing one is not. A bad element is reported by its zero-based
// index: for `["a", 3]` the path ends in `[1]`. A null element fails too, since it is not a
// string.
Decoded<std::vector<std::string>> requiredTexts(const Json& object, std::string_view key, std::string_view parent) {
    const Json* value = present(object, key);
    const std::string path = at(parent, key);
    if (!value || !value->is_array()) return failAt(path);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < value->size(); ++i) {
        if (!(*value)[i].is_string()) return failAt(path + "[" + std::to_string(i) + "]");
        texts.push_back((*value)[i].get<std::string>());
    }
    return texts;
}

// A record member: absent and null are both nothing; anything but an object fails.
const Json* recordMember(const Json& object, std::string_view key, bool& wrongType) {
    // The flag is written on every call, so a null result has two meanings: with the flag false
    // there is nothing to decode, with it true the member has the wrong type. Callers must look at
    // both.
    const Json* value = present(object, key);
    wrongType = value && !value->is_object();
    return value && value->is_object() ? value : nullptr;
}

// Expands to a declaration followed by an `if`, so it needs a block of its own and can't be the
// unbraced body of a condition. The name it declares is the `expected` itself, hence the `*name`
// at each use. The enclosing function must return an `expected` with the same error type.
#define TAVRIN_TRY(name, expression)                              \
    auto name = (expression);                                     \
    if (!name) return std::unexpected(std::move(name.error()))

Decoded<IntentApplicationPayloadV2> decodeApplication(const Json& o, std::string_view p) {
    TAVRIN_TRY(category, requiredEnum<IntentApplicationCategoryV2>(o, "category", p));
    TAVRIN_TRY(names, requiredTexts(o, "suggestedNames", p));
    return IntentApplicationPayloadV2{*category, std::move(*names)};
}

// Members are read in the order written here, which decides the error reported when several are
// bad: a faulty `nameTerms` hides a faulty `size`.
Decoded<IntentFilePayloadV2> decodeFile(const Json& o, std::string_view p) {
    IntentFilePayloadV2 file;
    TAVRIN_TRY(terms, requiredTexts(o, "nameTerms", p));
    file.nameTerms = std::move(*terms);
    const Json* kinds = present(o, "objectKinds");
    if (!kinds || !kinds->is_array()) return failAt(at(p, "objectKinds"));
    for (std::size_t i = 0; i < kinds->size(); ++i) {
        TAVRIN_TRY(kind, enumValue<IntentFileObjectKindV2>((*kinds)[i], at(p, "objectKinds") + "[" + std::to_string(i) + "]"));
        file.objectKinds.push_back(*kind);
    }
    TAVRIN_TRY(extensions, requiredTexts(o, "fileExtensions", p));
    file.fileExtensions = std::move(*extensions);
    TAVRIN_TRY(date, optionalEnum<IntentFileDateRangeV2>(o, "modifiedDate", p));
    file.modifiedDate = *date;
    TAVRIN_TRY(location, optionalEnum<IntentStandardDirectoryV2>(o, "location", p));
    file.location = *location;
    bool wrong = false;
    if (const Json* size = recordMember(o, "size", wrong)) {
        const std::string sp = at(p, "size");
        TAVRIN_TRY(comparison, requiredEnum<IntentFileSizeComparisonV2>(*size, "comparison", sp));
        const Json* bytes = present(*size, "bytes");
        // Accepts signed and unsigned integers but no floating-point number, so `1.0` fails while
        // `1` passes.
        if (!bytes || !(bytes->is_number_integer())) return failAt(at(sp, "bytes"));
        // The unsigned value must be compared before the conversion to a signed one.
        // 9223372036854775807 passes; 9223372036854775808 would not fit in `std::int64_t` and
        // fails with the path of `bytes`.
        if (bytes->is_number_unsigned() && bytes->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            return failAt(at(sp, "bytes"));
        }
        file.size = IntentFileSizeConditionV2{*comparison, bytes->get<std::int64_t>()};
    } else if (wrong) {
        return failAt(at(p, "size"));
    }
    return file;
}

Decoded<IntentWebsitePayloadV2> decodeWebsite(const Json& o, std::string_view p) {
    TAVRIN_TRY(site, requiredText(o, "siteName", p));
    TAVRIN_TRY(query, requiredText(o, "query", p));
    return IntentWebsitePayloadV2{std::move(*site), std::move(*query)};
}

// A missing or null label becomes an empty optional, while `""` is kept as a label that is
// present.
Decoded<IntentVaultPayloadV2> decodeVault(const Json& o, std::string_view p) {
    TAVRIN_TRY(kind, requiredEnum<IntentVaultItemKindV2>(o, "kind", p));
    TAVRIN_TRY(label, optionalText(o, "label", p));
    return IntentVaultPayloadV2{*kind, std::move(*label)};
}

// An empty array gives a compound without steps, and no upper limit is applied here. An unknown
// kind in the second step is reported as `$.compound.steps[1].kind`.
Decoded<IntentCompoundPayloadV2> decodeCompound(const Json& o, std::string_view p) {
    const Json* steps = present(o, "steps");
    const std::string sp = at(p, "steps");
    if (!steps || !steps->is_array()) return failAt(sp);
    IntentCompoundPayloadV2 compound;
    for (std::size_t i = 0; i < steps->size(); ++i) {
        const std::string ep = sp + "[" + std::to_string(i) + "]";
        if (!(*steps)[i].is_object()) return failAt(ep);
        TAVRIN_TRY(kind, requiredEnum<CompoundStepKindV2>((*steps)[i], "kind", ep));
        compound.steps.push_back({*kind});
    }
    return compound;
}

// The result is the error, so an empty optional means success, including the case of an absent
// record. `out` is written only after the decoder has succeeded; otherwise it keeps its earlier
// value.
template <class T, class Decoder>
std::optional<IntentDecodingError> decodeRecord(const Json& object, std::string_view key, std::optional<T>& out,
                                                Decoder decoder) {
    bool wrong = false;
    const Json* value = recordMember(object, key, wrong);
    if (wrong) return IntentDecodingError{at("$", key)};
    if (!value) return std::nullopt;
    auto decoded = decoder(*value, at("$", key));
    if (!decoded) return decoded.error();
    out = std::move(*decoded);
    return std::nullopt;
}

Decoded<std::string> singleText(const Json& o, std::string_view key, std::string_view p) { return requiredText(o, key, p); }

}  // namespace

OJson encodeJson(const IntentSessionHintsV2& hints) {
    OJson json;
    json["hasSelectedResult"] = hints.hasSelectedResult;
    json["lastOperation"] = std::string(enumText(hints.lastOperation));
    return json;
}

// A payload that is not set leaves no key behind, rather than a null. The ordered JSON type keeps
// insertion order, so moving these blocks changes the text produced.
OJson encodeJson(const IntentEnvelopeV2& envelope) {
    OJson json;
    json["schemaVersion"] = envelope.schemaVersion;
    json["decision"] = std::string(enumText(envelope.decision));
    if (const auto& a = envelope.application) {
        // Starting from an explicit array matters when there are no names: the output is then
        // `[]`. A default-constructed value would be null, which `requiredTexts` rejects on
        // reading.
        OJson names = OJson::array();
        for (const auto& name : a->suggestedNames) names.push_back(name);
        json["application"] = {{"category", std::string(enumText(a->category))}, {"suggestedNames", names}};
    }
    if (const auto& f = envelope.file) {
        OJson file;
        // Created before the loop for the same reason: an empty list must still appear, because
        // `decodeFile` requires all three arrays.
        file["nameTerms"] = OJson::array();
        for (const auto& term : f->nameTerms) file["nameTerms"].push_back(term);
        file["objectKinds"] = OJson::array();
        for (auto kind : f->objectKinds) file["objectKinds"].push_back(std::string(enumText(kind)));
        file["fileExtensions"] = OJson::array();
        for (const auto& extension : f->fileExtensions) file["fileExtensions"].push_back(extension);
        if (f->modifiedDate) file["modifiedDate"] = std::string(enumText(*f->modifiedDate));
        if (f->location) file["location"] = std::string(enumText(*f->location));
        if (f->size) {
            OJson size;
            size["comparison"] = std::string(enumText(f->size->comparison));
            size["bytes"] = f->size->bytes;
            file["size"] = size;
        }
        json["file"] = file;
    }
    if (const auto& w = envelope.website) {
        OJson website;
        website["siteName"] = w->siteName;
        website["query"] = w->query;
        json["website"] = website;
    }
    if (const auto& v = envelope.vault) {
        OJson vault;
        vault["kind"] = std::string(enumText(v->kind));
        if (v->label) vault["label"] = *v->label;
        json["vault"] = vault;
    }
    // The double braces make an object with one member; a single pair would be read as an array of
    // two strings.
    if (const auto& c = envelope.calculation) json["calculation"] = {{"expression", c->expression}};
    if (const auto& s = envelope.systemSetting) json["systemSetting"] = {{"settingName", s->settingName}};
    if (const auto& m = envelope.menuCommand) json["menuCommand"] = {{"commandName", m->commandName}};
    if (const auto& c = envelope.compound) {
        OJson steps = OJson::array();
        for (const auto& step : c->steps) steps.push_back({{"kind", std::string(enumText(step.kind))}});
        json["compound"] = {{"steps", steps}};
    }
    if (envelope.reason) json["reason"] = std::string(enumText(*envelope.reason));
    return json;
}

// Both members are required, so hints without a last operation fail instead of falling back to a
// default.
std::expected<IntentSessionHintsV2, IntentDecodingError> decodeSessionHints(const Json& value) {
    if (!value.is_object()) return failAt("$");
    const Json* selected = present(value, "hasSelectedResult");
    if (!selected || !selected->is_boolean()) return failAt("$.hasSelectedResult");
    TAVRIN_TRY(operation, requiredEnum<IntentSessionOperationV2>(value, "lastOperation", "$"));
    return IntentSessionHintsV2{selected->get<bool>(), *operation};
}

std::expected<IntentEnvelopeV2, IntentDecodingError> decodeEnvelope(const Json& value) {
    if (!value.is_object()) return failAt("$");
    IntentEnvelopeV2 envelope;
    const Json* version = present(value, "schemaVersion");
    // Any integer that fits in `std::int64_t` is accepted and stored; the number is not compared
    // with a supported version here.
    if (!version || !version->is_number_integer() ||
        (version->is_number_unsigned() && version->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))) {
        return failAt("$.schemaVersion");
    }
    envelope.schemaVersion = version->get<std::int64_t>();
    TAVRIN_TRY(decision, requiredEnum<IntentDecisionV2>(value, "decision", "$"));
    envelope.decision = *decision;
    // Builds a reader for records that hold one string. The inner lambda keeps a view of the key,
    // so the key must outlive it; the string literals passed below do.
    auto text = [](std::string_view key) {
        return [key](const Json& o, std::string_view p) { return singleText(o, key, p); };
    };
    if (auto e = decodeRecord(value, "application", envelope.application, decodeApplication)) return std::unexpected(*e);
    if (auto e = decodeRecord(value, "file", envelope.file, decodeFile)) return std::unexpected(*e);
    if (auto e = decodeRecord(value, "website", envelope.website, decodeWebsite)) return std::unexpected(*e);
    if (auto e = decodeRecord(value, "vault", envelope.vault, decodeVault)) return std::unexpected(*e);
    const auto expression = text("expression");
    // Wraps the plain string in its payload type, because `decodeRecord` assigns the decoded value
    // to that payload's optional. For `{"calculation": {"expression": 3}}` the error path is
    // `$.calculation.expression`.
    const auto calculation = [&](const Json& o, std::string_view p) -> Decoded<IntentCalculationPayloadV2> {
        TAVRIN_TRY(t, expression(o, p));
        return IntentCalculationPayloadV2{std::move(*t)};
    };
    if (auto e = decodeRecord(value, "calculation", envelope.calculation, calculation)) return std::unexpected(*e);
    const auto settingName = text("settingName");
    const auto setting = [&](const Json& o, std::string_view p) -> Decoded<IntentSystemSettingPayloadV2> {
        TAVRIN_TRY(t, settingName(o, p));
        return IntentSystemSettingPayloadV2{std::move(*t)};
    };
    if (auto e = decodeRecord(value, "systemSetting", envelope.systemSetting, setting)) return std::unexpected(*e);
    const auto commandName = text("commandName");
    const auto command = [&](const Json& o, std::string_view p) -> Decoded<IntentMenuCommandPayloadV2> {
        TAVRIN_TRY(t, commandName(o, p));
        return IntentMenuCommandPayloadV2{std::move(*t)};
    };
    if (auto e = decodeRecord(value, "menuCommand", envelope.menuCommand, command)) return std::unexpected(*e);
    if (auto e = decodeRecord(value, "compound", envelope.compound, decodeCompound)) return std::unexpected(*e);
    // Read last, so a faulty payload is reported ahead of a faulty reason. Absent or null leaves
    // it empty; an unknown name fails the whole envelope.
    TAVRIN_TRY(reason, optionalEnum<IntentReasonV2>(value, "reason", "$"));
    envelope.reason = *reason;
    return envelope;
}

#undef TAVRIN_TRY

}  // namespace tavrin
