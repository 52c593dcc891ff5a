#pragma once
// The checks between a language model and the rest of the program:
//   - `decodeStrict`: the model's reply text to an envelope. Parses (an
//     object or array, valid UTF-8, no duplicate key), refuses a top level
//     that is not an object ("root"), refuses the first key outside the
//     protocol at every level ("root.note", "file.size.x",
//     "compound.steps.0.x"), decodes, then validates;
//   - `validated`: protocol version; decision, payload and reason belong
//     together; the limits and unsafe-value rules of every payload;
//   - `validateRequest`: version 2 and 1-1000 characters of trimmed text.
// Lengths count user-perceived characters. A text refuses control and
// format characters (general categories Cc and Cf: C0 and C1 controls, DEL,
// bidirectional overrides, zero-width characters) other than tab and line
// feed, so nothing from a model can reorder or hide text in a banner.
// Validation never changes an envelope. Pure; any thread.

#include "core/intent/IntentEnvelopeV2.h"
#include "core/json/StrictJson.h"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

namespace tavrin {

struct IntentValidationError {
    enum class Kind {
        unsupportedSchemaVersion,
        sourceTextTooLong,
        emptyField,
        fieldTooLong,
        tooManyValues,
        unsafeValue,
        invalidExtension,
        invalidByteCount,
        tooManySteps,
        unknownField,
        emptySourceText,
        decisionPayloadMismatch,
        missingPayload,
        reasonNotAllowed,
    };
    Kind kind = Kind::emptySourceText;
    std::string text;          // field name, field path or extension
    std::int64_t number = 0;   // version, length, count or bytes

    static IntentValidationError of(Kind kind) { return {kind, {}, 0}; }
    static IntentValidationError field(Kind kind, std::string name, std::int64_t number = 0) {
        return {kind, std::move(name), number};
    }
    static IntentValidationError count(Kind kind, std::int64_t number) { return {kind, {}, number}; }
    bool operator==(const IntentValidationError&) const = default;
};

std::string describe(const IntentValidationError& error);

// Why a reply was not accepted: the parser's failure, the protocol's, or the
// plain decoder's.
using IntentDecodeFailure = std::variant<strict_json::ParseFailure, IntentValidationError, IntentDecodingError>;

std::expected<IntentEnvelopeV2, IntentDecodeFailure> decodeStrict(std::string_view content);
std::expected<IntentEnvelopeV2, IntentValidationError> validated(const IntentEnvelopeV2& envelope);
std::expected<void, IntentValidationError> validateRequest(std::int64_t schemaVersion, std::string_view sourceText,
                                                           const IntentSessionHintsV2& sessionHints);

// Trimmed of Unicode white space and line breaks at both ends.
std::string_view trimmedIntentText(std::string_view text);
// A scalar of category Cc or Cf other than tab and line feed.
bool containsUnsafeControl(std::string_view text);

}  // namespace tavrin
