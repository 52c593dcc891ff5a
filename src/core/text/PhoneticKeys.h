#pragma once
// Phonetic keys of a name: what a user types for it on a Latin keyboard.
//
// `full` is the toneless reading with every separator removed, `initials`
// the first letter of each word or syllable:
//   "项目计划"          -> full "xiangmujihua", initials "xmjh"
//   "招商银行"          -> full "zhaoshangyinhang", initials "zsyh"
//   "Quarterly Sales"  -> full "quarterlysales", initials "qs"
//   "カメラ"            -> full "kamera", initials "k"
//
// Han characters are read with a phrase-aware table (known words first,
// longest match, then each character's most common reading); characters the
// table lacks, and all other scripts, go through ICU's transliteration to
// Latin followed by diacritic stripping. Texts of pure ASCII are only
// lower-cased and split.
//
// A word with a second reading in common use (模板 "moban" and "muban")
// gives the name's keys in that reading too, in `otherReadings`: at most
// three, each with a full key differing from the first reading's, from the
// name's first two such words (empty for almost every name).
//
// Pure; any thread. The reading table is loaded once per process on first
// use (thread-safe). Invalid UTF-8 is read lossily.

#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

struct PhoneticKeys {
    std::string full;
    std::string initials;
    std::vector<PhoneticKeys> otherReadings;

    bool operator==(const PhoneticKeys&) const = default;
};

PhoneticKeys phoneticKeys(std::string_view text);

}  // namespace tavrin
