#pragma once
// The answer of a local calculator to one query: a calculation line, a failure
// text (the query was meant as a calculation but cannot be answered), or "not
// a calculation" (the search goes on with its next source).

#include "sources/calculator/CalculationPresentation.h"

#include <string>
#include <variant>

namespace tavrin {

struct CalculationOutcome {
    struct Message {
        std::string text;  // simplified Chinese, localised when shown
        friend bool operator==(const Message&, const Message&) = default;
    };
    struct NotCalculation {
        friend bool operator==(const NotCalculation&, const NotCalculation&) = default;
    };

    std::variant<CalculationPresentation, Message, NotCalculation> value;

    static CalculationOutcome presentation(CalculationPresentation p) { return {std::move(p)}; }
    static CalculationOutcome message(std::string text) { return {Message{std::move(text)}}; }
    static CalculationOutcome notCalculation() { return {NotCalculation{}}; }

    const CalculationPresentation* asPresentation() const { return std::get_if<CalculationPresentation>(&value); }
    const Message* asMessage() const { return std::get_if<Message>(&value); }
    bool isNotCalculation() const { return std::holds_alternative<NotCalculation>(value); }

    friend bool operator==(const CalculationOutcome&, const CalculationOutcome&) = default;
};

}  // namespace tavrin
