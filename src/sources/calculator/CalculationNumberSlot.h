#pragma once
// A grounded number of the user's text: the model sees only `id` and
// `sourceText`; the value stays with us.

#include <string>

namespace tavrin {

struct CalculationNumberSlot {
    std::string id;               // "n0", "n1", … by position
    std::string sourceText;       // as the user wrote it, never empty
    std::string normalizedValue;  // plain decimal text: "3", "-2.5", "120000"

    friend bool operator==(const CalculationNumberSlot&, const CalculationNumberSlot&) = default;
};

}  // namespace tavrin
