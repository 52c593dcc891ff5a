/*
 * Checks unit conversion from a typed line to the finished answer or the message shown instead.
 * Each successful row fixes the normalized expression, the relation sign and the rounded result
 * together, so aliases such as lb or KM must come out under their standard unit name. The failing
 * rows separate malformed text, unknown units, units of different kinds and results out of range.
 */
#include "sources/calculator/AdvancedLocalCalculator.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrin {
namespace {

TEST(UnitConverter, Converts) {
    struct Row { const char* text; const char* expression; const char* relation; const char* result; };
    const Row rows[] = {
        {"10 千米 = 英里", "10 千米 → 英里", "≈", "6.213712 英里"},
        {"1 GB 到 MB", "1 GB → MB", "=", "1000 MB"},
        {"1 KB = B", "1 KB → B", "=", "1000 B"},
        {"5 lb = kg", "5 磅 → 千克", "≈", "2.267962 千克"},
        {"1 oz 转换为 g", "1 盎司 → 克", "≈", "28.349523 克"},
        {"100 c 到 f", "100 °C → °F", "=", "212 °F"},
        {"98.6 °F = °C", "98.6 °F → °C", "=", "37 °C"},
        {"100 °F = °C", "100 °F → °C", "≈", "37.777778 °C"},
        {"0 K = °C", "0 K → °C", "=", "-273.15 °C"},
        {"-40 °C -> °F", "-40 °C → °F", "=", "-40 °F"},
        {"10千米=英里", "10 千米 → 英里", "≈", "6.213712 英里"},
        {"10 KM = MI", "10 千米 → 英里", "≈", "6.213712 英里"},
        {"1 英寸 = 厘米", "1 英寸 → 厘米", "=", "2.54 厘米"},
        {"007 m = cm", "7 米 → 厘米", "=", "700 厘米"},
        {"：1.50 公斤 换算成 克", "1.5 千克 → 克", "=", "1500 克"},
    };
    for (const Row& row : rows) {
        // Results keep at most six decimals, and the sign tells whether rounding changed the
        // value. 98.6 °F is (98.6 − 32) × 5 / 9 = 37 exactly, while 100 °F is 37.777… and becomes
        // 37.777778 with ≈.
        const CalculationOutcome outcome = AdvancedLocalCalculator::convertUnits(row.text);
        ASSERT_NE(outcome.asPresentation(), nullptr) << row.text;
        EXPECT_EQ(*outcome.asPresentation(), (CalculationPresentation{row.expression, row.result, row.relation,
                                                                      CalculationPresentationOrigin::local,
                                                                      CalculationKind::unitConversion}))
            << row.text;
    }
}

TEST(UnitConverter, Failures) {
    const std::string format = "请写成“换算：10 千米 = 英里”。";
    const std::string unknown = "暂时只支持长度、重量、温度和数据单位换算。";
    struct Row { std::string text; std::string message; };
    const Row rows[] = {
        {"1 千米 = 千克", "两个单位不属于同一类，无法换算。"},
        {"1 光年 = 米", unknown},
        {"千米 = 英里", unknown},
        {".5 km = m", unknown},
        {"10 千米 英里", format},
        {"", format},
        {"1" + std::string(160, '0') + " TB = B", "计算结果超出当前支持范围。"},
        {std::string(20000, '1') + " m = cm", format},
    };
    for (const Row& row : rows) {
        const CalculationOutcome outcome = AdvancedLocalCalculator::convertUnits(row.text);
        // A 1 followed by 160 zeros is still read as a number and fails only on range, whereas
        // 20000 digits are turned away as malformed before any conversion.
        ASSERT_NE(outcome.asMessage(), nullptr) << row.text.substr(0, 40);
        EXPECT_EQ(outcome.asMessage()->text, row.message) << row.text.substr(0, 40);
    }
}

}  // namespace
}  // namespace tavrin
