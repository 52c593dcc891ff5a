#pragma once
// Natural, Finder-like ordering of names: digits compare by numeric value
// ("file2" < "file10"), letters by the locale's collation with case and
// accents only breaking ties, and equal-collating texts fall back to their
// bytes so the order is total. Built on ICU collation with numeric ordering.
// Invalid UTF-8 is collated as its lossy copy (lossyUtf8); the fallback
// compares the original bytes.
//
// localizedStandardCompare answers for one pair. A sort, which compares each
// text several times, does better with a NaturalCollation: it finds the
// collator once, checks each text once (NaturalCollation::Text), and can
// turn a text into its sort key, whose bytes order as the collation does. A
// key costs about as much as nine comparisons of names that differ early
// (fewer where names share a long prefix), so keys pay off only where many
// texts must be ordered among themselves.
//
// Thread-safe: each thread keeps its own collator per locale; a
// NaturalCollation belongs to the thread that made it. Comparing may
// allocate on the first use of a locale on a thread, and for invalid UTF-8.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace tavrin {

// Compares `a` and `b` under `locale` (an ICU/BCP-47 name such as "en_US" or
// "zh_Hans_CN"); an empty locale means the process's default locale.
std::strong_ordering localizedStandardCompare(std::string_view a, std::string_view b,
                                              std::string_view locale = {});

// The collation of one locale, for many comparisons on the calling thread.
class NaturalCollation {
public:
    // A text ready to be compared: its bytes, and the well-formed text the
    // collator reads (a lossy copy only when the bytes are not UTF-8). Views
    // the bytes it was made from, which must outlive it.
    class Text {
    public:
        explicit Text(std::string_view bytes);
        // For bytes the caller has already found to be well-formed UTF-8:
        // skips the check.
        static Text wellFormed(std::string_view bytes) { return Text(bytes, Checked{}); }
        std::string_view bytes() const { return bytes_; }
        std::string_view collated() const { return wellFormed_ ? std::string_view(*wellFormed_) : bytes_; }

    private:
        struct Checked {};
        Text(std::string_view bytes, Checked) : bytes_(bytes) {}

        std::string_view bytes_;
        std::optional<std::string> wellFormed_;
    };

    explicit NaturalCollation(std::string_view locale = {});

    // The same answer as localizedStandardCompare.
    std::strong_ordering compare(const Text& a, const Text& b) const;

    // The collation as bytes: for any a and b, compare(a, b) equals
    // comparing sortKey(a) with sortKey(b) as std::string does (unsigned
    // bytes) and, only when the keys are equal, a.bytes() with b.bytes().
    std::string sortKey(const Text& text) const;
    // The same key appended to `out`, without a string of its own: a scan
    // that keys every name writes them all into one block.
    void appendSortKey(const Text& text, std::string& out) const;

    // The sort keys of `texts`, in their order, as views into this thread's
    // memory of recent keys, valid until the next call on this thread. A
    // text seen lately (a title shown again for the next keystroke or the
    // next batch of the same query) costs a lookup instead of a key. The
    // memory holds the keys of at most kRememberedSortKeys texts of one
    // collation and starts afresh when full.
    std::vector<std::string_view> rememberedSortKeys(std::span<const Text> texts) const;
    static constexpr std::size_t kRememberedSortKeys = 16384;

    // The place of each of `texts` in this order, for a list ordered once
    // and compared many times: for any i and j, ranks[i] < ranks[j] exactly
    // when compare(Text(texts[i]), Text(texts[j])) is less, and equal ranks
    // for equal bytes. Ranks count up from 0 without gaps. Each text costs
    // one sort key (kept in one block, no allocation per text; about two
    // thirds of the time) and the sort compares the keys' first eight bytes
    // as one number before the keys: 70-120 ms for 50,000 generated
    // bookmark titles. Stops early, giving nothing, once `stop` (asked every
    // few thousand texts) says so.
    std::vector<std::uint32_t> ranks(std::span<const std::string_view> texts,
                                     const std::function<bool()>& stop = {}) const;

private:
    icu::Collator* collator_;  // owned by the thread's cache; none when ICU failed
};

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
