#pragma once
// A calculation line in the interface's language.
//
// The calculators write their lines in Chinese, and the history keeps them so;
// an English interface reads each line from its parts when it shows or copies
// it: the sentence ("两个日期相差", "%@ 当前时间", "%@ 天") through the English
// table, unit names by their own entries, and what the user typed (a city, a
// date, a number) as typed. A line whose shape is not one the calculators
// write is translated whole. In Chinese every line comes back unchanged.
// Main thread only, as the localisation it reads.

#include "sources/calculator/CalculationPresentation.h"

namespace tavrin {

class AppLocalization;

CalculationPresentation localizedCalculation(const CalculationPresentation& calculation,
                                             const AppLocalization& localization);

}  // namespace tavrin
