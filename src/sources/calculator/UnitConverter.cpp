// Unit conversion in exact decimal arithmetic: length, mass, temperature and
// data size. A result is rounded to 6 digits after the point and shown with
// "≈" exactly when that rounding changed it.
#include "sources/calculator/AdvancedLocalCalculator.h"
#include "sources/calculator/CalculatorText.h"
#include "sources/calculator/IcuRegex.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>

namespace tavrin {
namespace {

namespace text = calculator_text;
using Unit = AdvancedLocalCalculator::Unit;
using Rule = Unit::Rule;

// unit compares a lowercased input with names, so Latin names must be entered in lower case; the
// form shown to the user is kept apart in unit.
struct UnitRow {
    Unit unit;
    std::array<std::string_view, 4> names;  // empty entries unused
};

// Each category has one base unit, the row with Rule::identity: 米, 千克, °C and B. multiply and
// divide say how to get from the row's unit to that base, so 毫米 divides by 1000 and 千米 multiplies
// by 1000. Data units step by 1000, not 1024. Names must be unique across all categories, because
// lookup takes the first row that matches.
constexpr std::array<UnitRow, 20> kUnits = {{
    {{"length", "毫米", Rule::divide, "1000"}, {"毫米", "mm"}},
    {{"length", "厘米", Rule::divide, "100"}, {"厘米", "cm"}},
    {{"length", "米", Rule::identity, ""}, {"米", "m"}},
    {{"length", "千米", Rule::multiply, "1000"}, {"千米", "公里", "km"}},
    {{"length", "英寸", Rule::multiply, "0.0254"}, {"英寸", "in"}},
    {{"length", "英尺", Rule::multiply, "0.3048"}, {"英尺", "ft"}},
    {{"length", "英里", Rule::multiply, "1609.344"}, {"英里", "mi"}},
    {{"mass", "毫克", Rule::divide, "1000000"}, {"毫克", "mg"}},
    {{"mass", "克", Rule::divide, "1000"}, {"克", "g"}},
    {{"mass", "千克", Rule::identity, ""}, {"千克", "公斤", "kg"}},
    {{"mass", "盎司", Rule::multiply, "0.028349523125"}, {"盎司", "oz"}},
    {{"mass", "磅", Rule::multiply, "0.45359237"}, {"磅", "lb"}},
    {{"temperature", "°C", Rule::identity, ""}, {"摄氏", "摄氏度", "°c", "c"}},
    {{"temperature", "°F", Rule::fahrenheit, ""}, {"华氏", "华氏度", "°f", "f"}},
    {{"temperature", "K", Rule::kelvin, ""}, {"开尔文", "k"}},
    {{"data", "B", Rule::identity, ""}, {"b", "字节"}},
    {{"data", "KB", Rule::multiply, "1000"}, {"kb", "千字节"}},
    {{"data", "MB", Rule::multiply, "1000000"}, {"mb", "兆字节"}},
    {{"data", "GB", Rule::multiply, "1000000000"}, {"gb", "吉字节"}},
    {{"data", "TB", Rule::multiply, "1000000000000"}, {"tb", "太字节"}},
}};

// Tried in this order; the first that occurs anywhere splits the text.
constexpr std::array<std::u32string_view, 7> kSeparators = {U"转换为", U"换算成", U"转成", U"到", U"至", U"=", U"->"};

constexpr int kConversionScale = 6;
constexpr std::string_view kFormatText = "请写成“换算：10 千米 = 英里”。";
constexpr std::string_view kUnknownUnitText = "暂时只支持长度、重量、温度和数据单位换算。";
constexpr std::string_view kCategoryText = "两个单位不属于同一类，无法换算。";
constexpr std::string_view kOutOfRangeText = "计算结果超出当前支持范围。";

// Dereferences without a check, so it may be given only well-formed constants from this file,
// never user input.
Decimal constant(std::string_view digits) { return *Decimal::parse(digits); }

using Step = std::expected<DecimalResult, DecimalError>;

// Applies the steps strictly from left to right and stops at the first failure. Any operator other
// than '+', '-' and '*' is taken as division.
std::expected<Decimal, DecimalError> chain(const Decimal& v, std::initializer_list<std::pair<char, Decimal>> steps) {
    Decimal value = v;
    for (const auto& [op, operand] : steps) {
        Step s = op == '+'   ? Decimal::add(value, operand)
                 : op == '-' ? Decimal::subtract(value, operand)
                 : op == '*' ? Decimal::multiply(value, operand)
                             : Decimal::divide(value, operand);
        if (!s) return std::unexpected(s.error());
        value = s->value;
    }
    return value;
}

// The root locale keeps the result independent of the user's language; under Turkish rules "IN"
// would get a dotless i and no longer match "in".
std::string lowercased(std::u32string_view s) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(s.data()),
                                                         static_cast<std::int32_t>(s.size()));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace

// Converts to the base unit of the category. For Fahrenheit 212 goes to 180, 900 and then 100.
// Multiplying by 5 before dividing by 9 avoids the endless fraction 5/9, so 41 °F comes to exactly
// 5 °C.
std::expected<Decimal, DecimalError> Unit::toBase(const Decimal& v) const {
    switch (rule) {
    case Rule::identity: return v;
    case Rule::multiply: return chain(v, {{'*', constant(factor)}});
    case Rule::divide: return chain(v, {{'/', constant(factor)}});
    case Rule::fahrenheit: return chain(v, {{'-', constant("32")}, {'*', constant("5")}, {'/', constant("9")}});
    case Rule::kelvin: return chain(v, {{'-', constant("273.15")}});
    }
    return v;
}

// The inverse of toBase: opposite operations in the opposite order, so 100 °C goes to 900, 180 and
// then 212. A change to a rule has to be made in both methods.
std::expected<Decimal, DecimalError> Unit::fromBase(const Decimal& v) const {
    switch (rule) {
    case Rule::identity: return v;
    case Rule::multiply: return chain(v, {{'/', constant(factor)}});
    case Rule::divide: return chain(v, {{'*', constant(factor)}});
    case Rule::fahrenheit: return chain(v, {{'*', constant("9")}, {'/', constant("5")}, {'+', constant("32")}});
    case Rule::kelvin: return chain(v, {{'+', constant("273.15")}});
    }
    return v;
}

// Finds a unit by any of its names, ignoring case and surrounding spaces, so "KM" and " km " both
// give 千米.
std::optional<Unit> AdvancedLocalCalculator::unit(std::string_view name) {
    const std::u32string wide = text::toUtf32(name);
    const std::string key = lowercased(text::trimmed(wide));
    for (const UnitRow& row : kUnits) {
        for (const std::string_view accepted : row.names) {
            if (!accepted.empty() && accepted == key) return row.unit;
        }
    }
    return std::nullopt;
}

// Splits "10千米" or "10 千米" into number and unit; the space is optional. Digits are required before
// the point, so ".5 km" is refused. In "1,000 米" the number ends at the comma, and the rest is not
// a known unit, so this too yields nothing.
std::optional<std::pair<Decimal, Unit>> AdvancedLocalCalculator::parseQuantity(std::string_view left) {
    static const IcuRegex quantity("^([+-]?[0-9]+(?:\\.[0-9]+)?)\\s*(.+)$");
    const auto groups = quantity.wholeMatch(text::toUtf32(left));
    if (!groups || !(*groups)[0] || !(*groups)[1]) return std::nullopt;
    const std::string number = text::toUtf8(*(*groups)[0]);
    const auto value = Decimal::parse(number);
    if (!value) return std::nullopt;
    const auto found = unit(text::toUtf8(*(*groups)[1]));
    if (!found) return std::nullopt;
    return std::pair{*value, *found};
}

// Splits the text at a separator, reads a quantity on the left and a unit on the right, and
// converts through the base unit, so no table of unit pairs is needed. "10 千米 = 英里" goes to 10000
// 米, then 10000 / 1609.344, and is shown as ≈ 6.213712 英里.
CalculationOutcome AdvancedLocalCalculator::convertUnits(std::string_view input) {
    const std::u32string wide = text::toUtf32(input);
    const std::u32string_view s = text::trimmed(wide, U":：");
    if (s.size() > maximumTextLength) return CalculationOutcome::message(std::string(kFormatText));
    std::size_t at = std::u32string_view::npos;
    std::size_t length = 0;
    // On a match at and length describe the separator that was found; without one the loop ends
    // with at equal to npos.
    for (const std::u32string_view separator : kSeparators) {
        at = s.find(separator);
        length = separator.size();
        if (at != std::u32string_view::npos) break;
    }
    if (at == std::u32string_view::npos) return CalculationOutcome::message(std::string(kFormatText));
    const auto quantity = parseQuantity(text::toUtf8(text::trimmedSpacesOnly(s.substr(0, at))));
    const auto target = unit(text::toUtf8(text::trimmedSpacesOnly(s.substr(at + length))));
    if (!quantity || !target) return CalculationOutcome::message(std::string(kUnknownUnitText));
    const auto& [value, source] = *quantity;
    // Has to come before the conversion: base values are bare numbers, and 千克 would otherwise pass
    // as 米.
    if (source.category != target->category) return CalculationOutcome::message(std::string(kCategoryText));

    const auto base = source.toBase(value);
    // When toBase fails its error is carried over, so the single check below covers both
    // directions.
    const auto converted = base ? target->fromBase(*base) : base;
    if (!converted) return CalculationOutcome::message(std::string(kOutOfRangeText));
    const Decimal rounded = converted->rounded(kConversionScale);
    // The sign comes from comparing the rounded value with the unrounded one, so both must be kept
    // until here.
    return CalculationOutcome::presentation({
        value.toString() + " " + std::string(source.display) + " → " + std::string(target->display),
        rounded.toString() + " " + std::string(target->display),
        rounded == *converted ? "=" : "≈",
        CalculationPresentationOrigin::local,
        CalculationKind::unitConversion,
    });
}

}  // namespace tavrin
