#pragma once
// What a version-1 request says about the user's text, and the facts the
// reply must agree with, both read from the query alone before anything is
// sent (`makeValidationContext`):
//   - number slots "n0"… of a text that looks like a calculation, each with
//     the number as written and its plain decimal value; counting words
//     ("一下", "两个", "三次") and the "百" of "百分之" are not operands; a
//     text with more than 16 operands, or with one that does not read as a
//     number, gets no slots at all (a calculation without one of its
//     numbers would be wrong); "以 4 作为除数计算 20" puts the dividend first;
//   - one size slot "s0" with its comparison, when the text states exactly
//     one size (decimal units: 1 KB = 1000 B) and exactly one of the
//     comparison words, and the size is a whole positive 64-bit byte count;
//   - the extensions, kind (after location phrases such as "下载文件夹" are
//     blanked out), modified date and location the text names plainly.
// A fact the text does not state stays absent, so the model cannot bring it
// in. Pure; any thread; never fails.

#include "ai/cloud/CloudSemanticValidation.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

// What a request carries about the user's text besides the prompt.
struct CloudSemanticSubmission {
    std::string sourceText;
    std::vector<CalculationNumberSlot> calculationNumbers;
    std::vector<CloudFileSizeSlot> fileSizeSlots;

    bool operator==(const CloudSemanticSubmission&) const = default;
};

struct CloudSemanticRuntimeProjection {
    CloudSemanticSubmission submission;
    CloudSemanticValidationContext validationContext;

    bool operator==(const CloudSemanticRuntimeProjection&) const = default;
};

// `sourceText` is the query trimmed of white space and line breaks.
CloudSemanticRuntimeProjection makeValidationContext(std::string_view sourceText);

// The steps, each on the text alone.
bool looksLikeCalculation(std::string_view text);
std::vector<CalculationNumberSlot> extractCalculationNumbers(std::string_view text);
struct CloudFileSizeFacts {
    std::vector<CloudFileSizeSlot> slots;
    std::optional<CloudFileSizeComparison> comparison;
};
CloudFileSizeFacts extractFileSizeSlot(std::string_view text);
std::set<std::string> detectRequiredFileExtensions(std::string_view text);
std::optional<CloudFileObjectKind> detectRequiredFileObjectKind(std::string_view text);
std::optional<CloudFileModifiedDate> detectRequiredModifiedDate(std::string_view text);
std::optional<CloudFileLocation> detectRequiredLocation(std::string_view text);

}  // namespace tavrin
