/*
 * Converts programs and number slots to JSON and reads them back field by field. A reader first
 * has onlyKeys check the shape of an object, then fetches its members, and returns at the first
 * error with the path of the place that failed. Results are built in local objects, so a caller
 * gets a complete value or an error, never a half-filled one.
 */
#include "sources/calculator/CalculationProgramJson.h"

namespace tavrin {

namespace sj = strict_json;

namespace {

sj::ReadError errorAt(sj::ReadError::Kind kind, std::string path) { return {kind, std::move(path)}; }

// Requires an object whose keys are all in `allowed`. It does not notice missing keys; the
// required reads that follow do. With several unknown keys, only the first is named in the error.
std::expected<void, sj::ReadError> onlyKeys(const nlohmann::json& value, std::string_view path,
                                           std::initializer_list<std::string_view> allowed) {
    if (!value.is_object()) return std::unexpected(errorAt(sj::ReadError::Kind::wrongType, std::string(path)));
    auto extra = sj::unexpectedKeys(value, allowed);
    if (!extra.empty()) return std::unexpected(errorAt(sj::ReadError::Kind::invalidValue, sj::memberPath(path, extra.front())));
    return {};
}

}  // namespace

nlohmann::json toJson(const CalculationProgramInstruction& instruction) {
    nlohmann::json json{{"opcode", std::string(toString(instruction.opcode))}};
    // Left out instead of written as null, so the key appears only when there is an id.
    if (instruction.numberID) json["numberID"] = *instruction.numberID;
    return json;
}

nlohmann::json toJson(const CalculationProgram& program) {
    nlohmann::json instructions = nlohmann::json::array();
    for (const auto& instruction : program.instructions) instructions.push_back(toJson(instruction));
    // nlohmann::json turns a braced list of pairs that each start with a string into an object,
    // not an array.
    return {{"schemaVersion", program.schemaVersion}, {"instructions", std::move(instructions)}};
}

nlohmann::json toJson(const CalculationNumberSlot& slot) {
    return {{"id", slot.id}, {"sourceText", slot.sourceText}, {"normalizedValue", slot.normalizedValue}};
}

sj::Read<CalculationProgram> readCalculationProgram(const nlohmann::json& value, std::string_view path) {
    if (auto shape = onlyKeys(value, path, {"schemaVersion", "instructions"}); !shape) {
        return std::unexpected(shape.error());
    }
    CalculationProgram program;
    auto version = sj::requiredInteger(value, "schemaVersion", path);
    if (!version) return std::unexpected(version.error());
    // Other versions than 1 are read without complaint here; validateProgram refuses them.
    program.schemaVersion = *version;
    auto instructions = sj::requiredArray(value, "instructions", path);
    if (!instructions) return std::unexpected(instructions.error());
    const std::string listPath = sj::memberPath(path, "instructions");
    std::size_t index = 0;
    for (const auto& element : **instructions) {
        const std::string elementPath = sj::elementPath(listPath, index++);
        // numberID is allowed beside any opcode at this stage. An "add" carrying one is read
        // normally and refused later by validateProgram as UnexpectedNumberID.
        if (auto shape = onlyKeys(element, elementPath, {"opcode", "numberID"}); !shape) {
            return std::unexpected(shape.error());
        }
        auto opcodeText = sj::requiredString(element, "opcode", elementPath);
        if (!opcodeText) return std::unexpected(opcodeText.error());
        // The name must match exactly, so "Add" is an invalid value although "add" is known.
        auto opcode = calculationProgramOpcodeFromString(*opcodeText);
        if (!opcode) return std::unexpected(errorAt(sj::ReadError::Kind::invalidValue, sj::memberPath(elementPath, "opcode")));
        // Two layers: the outer one tells whether reading failed, the inner optional whether an id
        // was given. Only the outer one is an error here, so a push without an id gets through to
        // validateProgram.
        auto numberID = sj::optionalString(element, "numberID", elementPath);
        if (!numberID) return std::unexpected(numberID.error());
        program.instructions.push_back({*opcode, std::move(*numberID)});
    }
    return program;
}

sj::Read<CalculationNumberSlot> readCalculationNumberSlot(const nlohmann::json& value, std::string_view path) {
    if (auto shape = onlyKeys(value, path, {"id", "sourceText", "normalizedValue"}); !shape) {
        return std::unexpected(shape.error());
    }
    CalculationNumberSlot slot;
    // Pairs each key with the field it fills. The order decides which error is reported when
    // several members are bad: id first, then sourceText, then normalizedValue.
    for (auto [key, field] : {std::pair{"id", &slot.id}, std::pair{"sourceText", &slot.sourceText},
                              std::pair{"normalizedValue", &slot.normalizedValue}}) {
        auto text = sj::requiredString(value, key, path);
        if (!text) return std::unexpected(text.error());
        *field = std::move(*text);
    }
    return slot;
}

}  // namespace tavrin
