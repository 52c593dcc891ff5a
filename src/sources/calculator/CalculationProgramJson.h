#pragma once
// The JSON form of a calculation program and its number slots, as the cloud
// model writes a program and as the protocol carries slots:
//   program     {"schemaVersion": integer, "instructions": [instruction]}
//   instruction {"opcode": case name, "numberID": text (push only; written
//               only when present, read as absent when null)}
//   slot        {"id", "sourceText", "normalizedValue"}, all texts
// Reading is strict (core/json/StrictJson.h): members the form does not
// define are refused, and so are wrong types, an unknown opcode and an
// integer outside 64 bits. Values are not judged here: that is
// CalculationProgramExecutor's validation. Pure; any thread.

#include "core/json/StrictJson.h"
#include "sources/calculator/CalculationNumberSlot.h"
#include "sources/calculator/CalculationProgram.h"

#include <string_view>

namespace tavrin {

nlohmann::json toJson(const CalculationProgram& program);
nlohmann::json toJson(const CalculationProgramInstruction& instruction);
nlohmann::json toJson(const CalculationNumberSlot& slot);

// `value` read at `path` ("$.calculation" for the intent's payload).
strict_json::Read<CalculationProgram> readCalculationProgram(const nlohmann::json& value, std::string_view path = "$");
strict_json::Read<CalculationNumberSlot> readCalculationNumberSlot(const nlohmann::json& value,
                                                                   std::string_view path = "$");

}  // namespace tavrin
