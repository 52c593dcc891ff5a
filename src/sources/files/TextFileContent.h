#pragma once
// Reading a file as text for the content search, and finding a query in it
// the way the search compares text (case-, diacritic- and width-insensitive).
//
// readTextFile: regular files only (opened without following a link and
// without blocking, so a FIFO or device never hangs the reader), at most
// `maxBytes` read; the rest is ignored; decoded by decodeText
// (core/text/TextEncoding.h): UTF-8, UTF-16 with or without a byte-order
// mark, or the reading plausibleTextEncoding finds; a file whose encoding
// cannot be told keeps its ASCII text. NUL bytes that are not UTF-16 mark a
// binary file: none.
//
// findInTextFile finds a query the way readTextFile followed by
// TextFinder::find would, and besides finds an ASCII query wherever its
// bytes stand in the file, as a byte-wise search (grep, ripgrep) does,
// whatever the decoding made of the letter before it.
//
// TextFinder::find answers the byte offset of the first hit in a UTF-8 text:
//   - the folded query is first looked for byte-wise, ASCII case ignored
//     (which is exact for ASCII text): sixteen places at a time are tested
//     for the query's two rarest bytes, and only where both stand is the
//     whole query compared;
//   - when that misses and the text holds characters that folding changes
//     (not ASCII, not CJK ideographs or punctuation), the text is folded
//     (ICU, several times slower) and searched again; a hit found only that
//     way has no offset in the original text and answers 0. Skipping the
//     fold for plain ASCII and Chinese text made the warm content search
//     of the benchmark corpus about a quarter faster.
// Plain values; any thread.

#include "core/text/TextEncoding.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

inline constexpr std::size_t contentReadLimit = std::size_t{8} << 20;

std::optional<std::string> readTextFile(const std::string& path, std::size_t maxBytes = contentReadLimit);

class TextFinder {
public:
    explicit TextFinder(std::string_view query);

    bool isEmpty() const { return folded_.empty(); }
    std::optional<std::size_t> find(std::string_view text) const;
    // The two halves of find: the plain search (ASCII case ignored), and the
    // search of the folded text.
    std::optional<std::size_t> findPlain(std::string_view text) const;
    bool findFolded(std::string_view text) const;
    bool hasPunctuation() const { return hasPunctuation_; }
    bool isAscii() const { return isASCII_; }

private:
    std::string folded_;
    bool isASCII_ = true;
    bool hasPunctuation_ = false;  // ASCII punctuation or space in the query
    std::size_t rare_[2] = {0, 0};  // where the query's rarest bytes stand
};

// A file's text (decoded as readTextFile does) and where `finder` finds its
// query in it.
struct TextFileHit {
    std::string text;
    std::size_t offset = 0;
    // The file's size and modification time (nanoseconds since the epoch)
    // as it was read: the crawler's hits carry them without a second look
    // at the file.
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
};

// readTextFile followed by finder.find, with the answer of that pair, but
// the text searched before it is decoded: a file without a plain hit is
// checked in one pass for valid UTF-8 and for characters folding may change
// (usually the end of it), instead of validated, copied, searched and
// scanned again.
std::optional<TextFileHit> findInTextFile(const std::string& path, const TextFinder& finder,
                                          std::size_t maxBytes = contentReadLimit);
// The same for a walk over many files: the bytes are read into `buffer`,
// which the caller keeps for its next file (no allocation per file read),
// and the hit keeps only what textAround(text, offset, radius) gives of the
// text, its offset counted within that. With `folder` (an open descriptor
// of the folder holding `path`), the file is opened relative to it: only
// its name is looked up.
std::optional<TextFileHit> findInTextFile(const std::string& path, const TextFinder& finder, std::size_t maxBytes,
                                          std::string& buffer, std::size_t radius, int folder = -1);

// The part of `text` from `radius` bytes before `offset` to `radius` bytes
// after it, cut at character boundaries; the whole text when it is short.
std::string textAround(std::string_view text, std::size_t offset, std::size_t radius);

}  // namespace tavrin
