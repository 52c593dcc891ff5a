#include "core/text/SearchTextProfile.h"

#include "core/text/Graphemes.h"
#include "core/text/HashCombine_p.h"
#include "core/text/PathExtension.h"
#include "core/text/PhoneticKeys.h"
#include "core/text/SearchFolding.h"
#include "core/text/Utf8.h"

namespace tavrin {
namespace {

// `text` cut to at most `limit` bytes without splitting a UTF-8 sequence.
std::string_view capped(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::uint32_t offset(std::size_t value) { return static_cast<std::uint32_t>(value); }

}  // namespace

SearchTextProfile::SearchTextProfile(std::string_view title, std::string_view stem, std::string_view pinyinFull,
                                     std::string_view pinyinInitials) {
    title = capped(title, maxFieldBytes);
    stem = capped(stem, maxFieldBytes);
    pinyinFull = capped(pinyinFull, maxFieldBytes);
    pinyinInitials = capped(pinyinInitials, maxFieldBytes);

    const bool titleBeginsWithStem = title.starts_with(stem);
    const std::size_t textualSize = titleBeginsWithStem ? title.size() : stem.size() + title.size();
    storage_.reserve(textualSize + pinyinFull.size() + pinyinInitials.size());
    if (titleBeginsWithStem) {
        storage_.append(title);
    } else {
        storage_.append(stem).append(title);
        titleBegin_ = offset(stem.size());
    }
    stemEnd_ = offset(stem.size());
    textualEnd_ = offset(storage_.size());
    storage_.append(pinyinFull).append(pinyinInitials);
    pinyinEnd_ = static_cast<std::int32_t>(pinyinFull.size());
    stemIsASCII_ = isAsciiBytes(stem);
    stemCharacters_ = offset(graphemeCount(this->stem()));
    for (std::size_t i = 0; i < storage_.size(); ++i) {
        const std::uint32_t bit = sketchBit(storage_[i]);
        byteSketch_ |= bit;
        if (i >= textualEnd_) phoneticSketch_ |= bit;
    }
}

SearchTextProfile SearchTextProfile::forName(std::string_view displayName) {
    const std::string title = searchFold(displayName);
    // The stem name is a prefix of the display name; folded byte for byte,
    // its fold is the same prefix of the title (one fold instead of two).
    const std::size_t stemSize = removingPathExtension(displayName).size();
    std::string foldedStem;
    std::string_view stem = title;
    if (stemSize != displayName.size()) {
        if (foldsByteForByte(displayName)) {
            stem = stem.substr(0, stemSize);
        } else {
            foldedStem = searchFold(displayName.substr(0, stemSize));
            stem = foldedStem;
        }
    }
    const PhoneticKeys keys = phoneticKeys(stem);
    return SearchTextProfile(title, stem, keys.full, keys.initials);
}

}  // namespace tavrin

std::size_t std::hash<tavrin::SearchTextProfile>::operator()(const tavrin::SearchTextProfile& profile) const noexcept {
    const auto range = [](tavrin::ByteRange r) { return (static_cast<std::size_t>(r.lowerBound) << 32) ^ r.upperBound; };
    std::size_t seed = 0;
    tavrin::detail::hashCombine(seed, std::hash<std::string_view>{}(profile.textualUTF8()));
    tavrin::detail::hashCombine(seed, range(profile.fullTitleRange()));
    tavrin::detail::hashCombine(seed, range(profile.stemRange()));
    tavrin::detail::hashCombine(seed, std::hash<std::string_view>{}(profile.phoneticUTF8()));
    tavrin::detail::hashCombine(seed, std::hash<std::int32_t>{}(profile.pinyinEnd()));
    tavrin::detail::hashCombine(seed, std::hash<bool>{}(profile.stemIsASCII()));
    return seed;
}
