/*
 * Translates a finished calculation by taking its composed text apart, looking up the fixed parts
 * and putting numbers, places and dates back as they stood. `localizedCalculation` chooses the
 * routines by kind and leaves the text alone unless the language is English. Where typed text may
 * stand in front, the search for separators runs from the end, whose shape is known. A text that
 * does not fit the expected shape is looked up whole, so no routine reports a failure.
 */
#include "sources/calculator/CalculationLanguage.h"

#include "core/i18n/AppLocalization.h"
#include "core/i18n/ComposedMessagePattern.h"
#include "core/i18n/PlaceholderFormat.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {
namespace {

using Localization = AppLocalization;

constexpr std::string_view kConversionArrow = " → ";
constexpr std::string_view kZonesJoiner = "，";
constexpr std::string_view kDifferenceLead = "；时差 ";
// This format and the two below are also the keys of their translations, so a changed character or
// space here would lose the table entry as well as the match.
constexpr std::string_view kTwoZonesFormat = "%@ %@，%@ %@；时差 %@";
constexpr std::string_view kOffsetFormat = "%@（%@）";
constexpr std::string_view kCurrencyFormat = "%@ 元";

// A count with its unit ("30 天", "+1 小时 15 分钟", "2 月") or a zone's
// current time ("东京 当前时间"); tried in order.
constexpr std::array<ComposedMessagePattern, 8> kCountPatterns = {{
    {"%@ 小时 %@ 分钟"},
    {"%@ 小时"},
    {"%@ 当前时间"},
    {"%@ 天"},
    {"%@ 日"},
    {"%@ 星期"},
    {"%@ 周"},
    {"%@ 月"},
}};

// The format is translated first and the pieces are put in afterwards, so a piece that needs
// translating must be translated by the caller.
std::string filledIn(const Localization& l10n, std::string_view format, std::vector<std::string> pieces) {
    return formatPlaceholders(l10n.localized(format), pieces);
}

// A text the table has whole ("1 天" is "1 day"), else a count sentence with
// its pieces as written, else the text translated whole.
std::string calcCountText(const Localization& l10n, std::string_view text) {
    const std::string whole = l10n.localized(text);
    // An unchanged text is taken to mean that the table has no entry for it, and the patterns get
    // their turn.
    if (whole != text) return whole;
    for (const ComposedMessagePattern& pattern : kCountPatterns) {
        const auto pieces = pattern.match(text);
        if (!pieces || (*pieces)[0].empty()) continue;
        return filledIn(l10n, pattern.format, std::vector<std::string>(pieces->begin(), pieces->end()));
    }
    return whole;
}

// "<number> <unit>": the unit by its own entry.
std::string calcQuantityText(const Localization& l10n, std::string_view text) {
    const auto space = text.find(' ');
    if (space == std::string_view::npos) return l10n.localized(text);
    // "10 千米" keeps "10 " with its space and looks up "千米"; a unit name that holds spaces itself
    // stays one key.
    return std::string(text.substr(0, space + 1)) + l10n.localized(text.substr(space + 1));
}

std::string calcConversionExpression(const Localization& l10n, std::string_view text) {
    const auto arrow = text.rfind(kConversionArrow);
    if (arrow == std::string_view::npos) return l10n.localized(text);
    // "10 千米 → 英里" splits into a quantity and a bare unit name, which has no number to keep and is
    // looked up directly.
    return calcQuantityText(l10n, text.substr(0, arrow)) + std::string(kConversionArrow) +
           l10n.localized(text.substr(arrow + kConversionArrow.size()));
}

// "<place> <yyyy-MM-dd HH:mm>": the place as typed, the time after its last
// two spaces.
std::optional<std::pair<std::string, std::string>> calcPlaceAndTime(std::string_view text) {
    const auto clock = text.rfind(' ');
    // A space at 0 must stop here: `clock - 1` would wrap round and the next search would cover
    // the whole text again.
    if (clock == std::string_view::npos || clock == 0) return std::nullopt;
    const auto day = text.rfind(' ', clock - 1);
    if (day == std::string_view::npos) return std::nullopt;
    // "纽约 2026-09-29 08:00" gives "纽约" and "2026-09-29 08:00"; spaces inside the place name stay
    // with the place.
    return std::pair{std::string(text.substr(0, day)), std::string(text.substr(day + 1))};
}

std::string calcTimeZoneResult(const Localization& l10n, std::string_view text) {
    const ComposedMessagePattern offset{kOffsetFormat};
    // Without a time difference the text is a single value with its offset in full-width brackets,
    // and both pieces are kept as they are.
    if (!text.contains(kDifferenceLead)) {
        const auto pieces = offset.match(text);
        if (!pieces) return l10n.localized(text);
        return filledIn(l10n, kOffsetFormat, {std::string((*pieces)[0]), std::string((*pieces)[1])});
    }
    // The two-zone form is cut by hand, as a place may contain spaces and the pattern could not
    // tell where it ends. The separators take several bytes in UTF-8, so each cut moves on by the
    // separator's size and not by one.
    const auto lead = text.rfind(kDifferenceLead);
    const std::string_view zones = text.substr(0, lead);
    const auto joiner = zones.rfind(kZonesJoiner);
    if (joiner == std::string_view::npos) return l10n.localized(text);
    const auto first = calcPlaceAndTime(zones.substr(0, joiner));
    const auto second = calcPlaceAndTime(zones.substr(joiner + kZonesJoiner.size()));
    if (!first || !second) return l10n.localized(text);
    return filledIn(l10n, kTwoZonesFormat,
                    {first->first, first->second, second->first, second->second,
                     calcCountText(l10n, text.substr(lead + kDifferenceLead.size()))});
}

// "<date> <sign> <count> <unit>": the date as typed unless the table has it
// ("今天"), the count with its unit.
std::string calcDateShiftExpression(const Localization& l10n, std::string_view text) {
    const auto unit = text.rfind(' ');
    if (unit == std::string_view::npos || unit == 0) return l10n.localized(text);
    const auto count = text.rfind(' ', unit - 1);
    if (count == std::string_view::npos || count == 0) return l10n.localized(text);
    const auto sign = text.rfind(' ', count - 1);
    if (sign == std::string_view::npos) return l10n.localized(text);
    // In "2026-09-29 + 30 天" the three spaces found from the end leave "2026-09-29" to look up, "
    // + " to copy with both its spaces, and "30 天" to translate as a count.
    return l10n.localized(text.substr(0, sign)) + std::string(text.substr(sign, count + 1 - sign)) +
           calcCountText(l10n, text.substr(count + 1));
}

std::string calcResult(const Localization& l10n, std::string_view text) {
    const ComposedMessagePattern currency{kCurrencyFormat};
    // An amount such as "12.5 元" is refilled into the translated format; a bare "元" with nothing
    // before it is not an amount and goes to the plain lookup.
    if (const auto pieces = currency.match(text); pieces && !(*pieces)[0].empty()) {
        return filledIn(l10n, kCurrencyFormat, {std::string((*pieces)[0])});
    }
    return l10n.localized(text);
}

}  // namespace

CalculationPresentation localizedCalculation(const CalculationPresentation& calculation,
                                             const AppLocalization& localization) {
    if (!localization.isEnglish()) return calculation;
    // Starting from a copy keeps what a case does not assign, such as the expression of an
    // arithmetic calculation.
    CalculationPresentation out = calculation;
    switch (calculation.kind) {
    case CalculationKind::arithmetic:
        out.result = calcResult(localization, calculation.result);
        break;
    case CalculationKind::unitConversion:
        out.expression = calcConversionExpression(localization, calculation.expression);
        out.result = calcQuantityText(localization, calculation.result);
        break;
    case CalculationKind::timeZone:
        out.expression = calcCountText(localization, calculation.expression);
        out.result = calcTimeZoneResult(localization, calculation.result);
        break;
    case CalculationKind::date:
        // A difference is a fixed sentence; a shifted date shows the shift.
        out.expression = localization.localized(calculation.expression) != calculation.expression
                             ? localization.localized(calculation.expression)
                             : calcDateShiftExpression(localization, calculation.expression);
        // The result is a count of days or a date; a date such as "2026-10-29" fits none of the
        // count patterns and comes back from the whole lookup.
        out.result = calcCountText(localization, calculation.result);
        break;
    }
    return out;
}

}  // namespace tavrin
