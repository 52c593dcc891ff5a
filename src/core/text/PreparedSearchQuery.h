#pragma once
// A query made ready for matching once per search, then matched against
// many profiles. Build it with `PreparedSearchQuery::make` from the query as
// the caller cleaned it; the field-wise constructor exists for tests and for
// values restored from elsewhere.
//
// Value type; equality and hashing cover all five fields in order. The
// query also keeps where each character of `folded` ends, derived from
// `folded` when it is built (so outside equality and hashing): the typo and
// letters-in-order tests compare characters against every profile, and
// splitting the query again for each profile would run the break iterator
// and allocate per name. Treat the fields as fixed once built.
// Thread: any. Building allocates and may run ICU transforms (microseconds).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

// A text's characters (grapheme clusters) as a sequence of views, given the
// end offset of each character.
struct CharacterSequence {
    std::string_view text;
    std::span<const std::uint32_t> ends;

    std::size_t size() const { return ends.size(); }
    std::string_view operator[](std::size_t i) const {
        const std::uint32_t begin = i == 0 ? 0 : ends[i - 1];
        return text.substr(begin, ends[i] - begin);
    }
};

struct PreparedSearchQuery {
    std::string folded;          // the query after search folding
    std::string foldedUTF8;      // the UTF-8 bytes of `folded`
    std::string pinyinFullUTF8;  // bytes of the full phonetic key of `folded`
    std::size_t characterCount = 0;  // grapheme clusters of `folded`
    bool isASCII = true;         // every byte of `foldedUTF8` is below 128

    PreparedSearchQuery() = default;
    PreparedSearchQuery(std::string folded, std::string foldedUTF8, std::string pinyinFullUTF8,
                        std::size_t characterCount, bool isASCII);

    // The one way callers prepare a query. `cleanedQuery` may be any bytes;
    // invalid UTF-8 is read lossily.
    static PreparedSearchQuery make(std::string_view cleanedQuery);

    // The characters of `folded`; views into this query.
    CharacterSequence characters() const { return {folded, characterEnds_}; }
    // Every character of `folded` is a single byte (ASCII without "\r\n").
    bool charactersAreBytes() const { return characterEnds_.size() == folded.size(); }

    bool operator==(const PreparedSearchQuery& other) const {
        return folded == other.folded && foldedUTF8 == other.foldedUTF8 && pinyinFullUTF8 == other.pinyinFullUTF8 &&
               characterCount == other.characterCount && isASCII == other.isASCII;
    }

private:
    std::vector<std::uint32_t> characterEnds_;
};

}  // namespace tavrin

template <>
struct std::hash<tavrin::PreparedSearchQuery> {
    std::size_t operator()(const tavrin::PreparedSearchQuery& query) const noexcept;
};
