#pragma once
// Natural, Finder-like ordering of names: digits compare by numeric value
// ("file2" < "file10"), letters by the locale's collation with case and
// accents only breaking ties, and equal-collating texts fall back to their
// bytes so the order is total. Built on ICU collation with numeric ordering.
//
// Thread-safe: each thread keeps its own collator per locale. Comparing may
// allocate on the first use of a locale on a thread.

#include <compare>
#include <string>
#include <string_view>

namespace tavrin {

// Compares `a` and `b` under `locale` (an ICU/BCP-47 name such as "en_US" or
// "zh_Hans_CN"); an empty locale means the process's default locale.
// Invalid UTF-8 is compared through a lossy copy.
std::strong_ordering localizedStandardCompare(std::string_view a, std::string_view b,
                                              std::string_view locale = {});

// A "less" predicate for std::sort and ordered containers.
class NaturalOrder {
public:
    explicit NaturalOrder(std::string locale = {}) : locale_(std::move(locale)) {}
    bool operator()(std::string_view a, std::string_view b) const {
        return localizedStandardCompare(a, b, locale_) < 0;
    }

private:
    std::string locale_;
};

}  // namespace tavrin
