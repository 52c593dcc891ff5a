// Every calculator runs on each keystroke: typical queries should take well
// under 20 µs, and no input, however long, over 5 ms.
#include "sources/calculator/AdvancedLocalCalculator.h"
#include "sources/calculator/CalculationProgramExecutor.h"
#include "sources/calculator/NaturalLanguageCalculator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace tavrin {
namespace {

// Times the local calculators on fixed inputs, short queries beside very long ones. Each text
// benchmark takes its input from a capture and calls one calculator in the loop, and DoNotOptimize
// keeps the compiler from dropping the unused result. The program and decimal benchmarks build
// their operands themselves, ahead of the loop. The time zone and date runs share this fixed
// instant, 08:00 UTC on 15 December 2026, so their results do not depend on the day they are run.
const auto kNow = std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + std::chrono::hours{8};
// 20,000 bytes: one 10,000-digit number, then 10,000 plus signs with no operand after them.
const std::string kHuge = std::string(10000, '1') + std::string(10000, '+');

// The query string is built before the loop starts, so its construction is not timed.
void naturalLanguage(benchmark::State& state, std::string query) {
    for (auto _ : state) benchmark::DoNotOptimize(NaturalLanguageCalculator::evaluate(query));
}
BENCHMARK_CAPTURE(naturalLanguage, symbols, std::string("(1+2)*3/7"));
BENCHMARK_CAPTURE(naturalLanguage, chinese, std::string("3加5然后乘2"));
BENCHMARK_CAPTURE(naturalLanguage, explicit, std::string("计算一下 2万5千除以5"));
BENCHMARK_CAPTURE(naturalLanguage, discount, std::string("100元打八折"));
BENCHMARK_CAPTURE(naturalLanguage, notCalculation, std::string("微信"));
BENCHMARK_CAPTURE(naturalLanguage, huge, kHuge);
BENCHMARK_CAPTURE(naturalLanguage, hugeExplicit, "=" + kHuge);
// 257 characters with the "=". The quotient is close to 10/7, about 1.43, and its decimals never
// end, so the division has to stop at some precision.
BENCHMARK_CAPTURE(naturalLanguage, longest, "=" + std::string(128, '1') + "/" + std::string(127, '7'));

void units(benchmark::State& state, std::string text) {
    for (auto _ : state) benchmark::DoNotOptimize(AdvancedLocalCalculator::convertUnits(text));
}
BENCHMARK_CAPTURE(units, typical, std::string("10 千米 = 英里"));
BENCHMARK_CAPTURE(units, huge, kHuge);

void timeZones(benchmark::State& state, std::string text) {
    for (auto _ : state) benchmark::DoNotOptimize(AdvancedLocalCalculator::convertTimeZone(text, kNow));
}
BENCHMARK_CAPTURE(timeZones, one, std::string("东京"));
BENCHMARK_CAPTURE(timeZones, two, std::string("上海 和 纽约"));
BENCHMARK_CAPTURE(timeZones, huge, kHuge);

// At kNow it is 16:00 in Shanghai, so today is 15 December there as well as in UTC.
void dates(benchmark::State& state, std::string text) {
    for (auto _ : state) benchmark::DoNotOptimize(AdvancedLocalCalculator::dateArithmetic(text, kNow, "Asia/Shanghai"));
}
BENCHMARK_CAPTURE(dates, shift, std::string("2026-09-29 + 30 天"));
BENCHMARK_CAPTURE(dates, difference, std::string("2026-01-01 和 2026-01-31 相差"));
// The words of a short query, spread over more than 20,000 bytes by two runs of spaces.
BENCHMARK_CAPTURE(dates, huge, std::string(10000, ' ') + "今天" + std::string(10000, ' ') + "+ 1 天");

void program(benchmark::State& state) {
    using Op = CalculationProgramOpcode;
    // Postfix order: 1 and 2 are pushed and added to 3, then 3 is pushed and divides it, giving 1.
    // Each pushed name must match a slot below.
    const CalculationProgram p{1, {{Op::push, "n0"}, {Op::push, "n1"}, {Op::add}, {Op::push, "n2"}, {Op::divide}}};
    const std::vector<CalculationNumberSlot> slots = {{"n0", "1", "1"}, {"n1", "2", "2"}, {"n2", "3", "3"}};
    for (auto _ : state) benchmark::DoNotOptimize(CalculationProgramExecutor::executeProgram(p, slots, "一加二除以三"));
}
BENCHMARK(program);

void decimalDivide(benchmark::State& state) {
    // 29 significant digits over a divisor just above 7; the quotient is about 1.76e18. Parsing
    // stays outside the loop, so only the division is timed.
    const Decimal a = *Decimal::parse("12345678901234567890.123456789");
    const Decimal b = *Decimal::parse("7.000000000000000000000000000000000001");
    for (auto _ : state) benchmark::DoNotOptimize(Decimal::divide(a, b));
}
BENCHMARK(decimalDivide);

}  // namespace
}  // namespace tavrin
