/*
 * Pins down how placeholders are filled from a list of texts, how many arguments a format needs
 * and how numbers turn into text. The cases fix the handling of missing arguments and stray
 * percent signs, which stay in the output instead of failing.
 */
#include "core/i18n/PlaceholderFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace tavrin {
namespace {

TEST(PlaceholderFormat, SubstitutesTextArguments) {
    struct Case {
        const char* format;
        std::vector<std::string> arguments;
        const char* expected;
    };
    // Plain placeholders take arguments in turn, whatever their type letters, while a numbered one
    // picks by position. With {"3", "2"}, %d takes "3", %ld takes "2" and %1$lld goes back to "3".
    const Case cases[] = {
        {"%@ and %@", {"a", "b"}, "a and b"},
        {"%2$@ before %1$@", {"a", "b"}, "b before a"},
        {"%1$@, %1$@ again", {"a"}, "a, a again"},
        {"%d files in %ld folders (%1$lld)", {"3", "2"}, "3 files in 2 folders (3)"},
        {"100%% of %@", {"x"}, "100% of x"},
        {"%%@ is literal", {"x"}, "%@ is literal"},
        // Arguments are never scanned again.
        {"%@-%@", {"%@", "%1$@ 50%"}, "%@-%1$@ 50%"},
        // A placeholder without its argument stays as written.
        {"%@ and %@", {"a"}, "a and %@"},
        {"%3$@ / %0$@", {"a", "b"}, "%3$@ / %0$@"},
        // Anything else after "%" is kept literally.
        {"50% off, %x, %l, %$@, 100%", {"a"}, "50% off, %x, %l, %$@, 100%"},
        {"", {"unused"}, ""},
        {"中文%@，好", {"张三"}, "中文张三，好"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatPlaceholders(c.format, c.arguments), c.expected) << c.format;
    }
}

TEST(PlaceholderFormat, CountsTheArgumentsAFormatConsumes) {
    struct Case {
        const char* format;
        std::size_t count;
    };
    // The count is the highest argument position reached, not the number of placeholders: "%3$@"
    // needs 3, and "%1$@ %@ %@" needs 2.
    const Case cases[] = {
        {"plain", 0}, {"100%", 0}, {"%%@", 0}, {"%@", 1}, {"%@ %@", 2},
        {"%2$@ %1$@", 2}, {"%3$@", 3}, {"%1$@ %@ %@", 2}, {"%ld", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(requiredArgumentCount(c.format), c.count) << c.format;
    }
}

TEST(PlaceholderFormat, NumbersHaveOneFormEverywhere) {
    EXPECT_EQ(numberText(1234567), "1234567");
    EXPECT_EQ(numberText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    // This value exceeds the signed 64-bit maximum, so converting through a signed type would lose
    // it.
    EXPECT_EQ(numberText(std::uint64_t{18446744073709551615u}), "18446744073709551615");
    EXPECT_EQ(numberText(2.5), "2.5");
    EXPECT_EQ(numberText(60.0), "60");
    EXPECT_EQ(numberText(0.1), "0.1");
}

}  // namespace
}  // namespace tavrin
