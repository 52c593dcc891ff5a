#pragma once
// Reading the bytes of a text file of unknown origin as text: the one
// decoder of the content search, the file preview and the AI conversation's
// attached files.
//
// decodeText, in this order:
//   - a UTF-8 byte-order mark is dropped; a UTF-16 one (either order)
//     decodes as UTF-16;
//   - UTF-16 without a mark shows itself by its NUL bytes: text with Latin
//     letters, digits, spaces or line ends has a NUL in the high byte of
//     most units and hardly ever in the low byte (four units at least, and
//     hardly a control character);
//   - any other NUL byte in the first 8 KiB marks the file as binary: none;
//   - valid UTF-8 is taken as it is;
//   - otherwise the reading plausibleTextEncoding finds, each invalid
//     sequence replaced by U+FFFD;
//   - when no reading is plausible, only the ASCII bytes are kept (each
//     run of other bytes becomes U+FFFD), or none when the caller asks for
//     none: an ASCII word in the bytes is still found, a word of any other
//     script is never invented by a guess.
//
// plausibleTextEncoding weighs bytes that are not valid UTF-8:
//   - UTF-8 with damaged bytes: the bytes of well-formed UTF-8 sequences
//     other than ASCII are more than twice the stray bytes, or at least as
//     many when the detector also reads UTF-8. Such sequences hardly occur
//     by chance in the other encodings; where they do (GB18030 and EUC-JP
//     text forms some), the detector knows the text.
//   - the detector (uchardet, Mozilla's statistical charset detector) knows
//     the CJK multi-byte encodings, the Cyrillic, Greek, Hebrew and other
//     single-byte ones by their letters' frequencies; it decides once the
//     text holds 48 bytes other than ASCII or more. Its reading is refused,
//     and the text has none, when it is implausible: more than one invalid
//     sequence in sixteen characters, or a GB18030 reading with one GBK
//     extension character in eight or more (simplified Chinese hardly uses
//     them; Big5 text read so makes four in ten). When it has no answer,
//     the weighing of short text below decides.
//   - shorter text, where the detector guesses (two GB18030 characters
//     come out as KOI8-R, a French word as ISO-8859-2), is weighed here:
//       GB18030   its characters from the GB2312 rows of common characters
//                 (B0 to D7, second byte from A1) weigh 2, full-width
//                 punctuation and letters 1, rare characters -1, GBK
//                 extension characters -2, stray bytes -3: "中文" is
//                 Chinese, "Москва" in Windows-1251 (填耜忄 as GB18030) and
//                 "袋鼠" in Big5 (砋公) are not;
//       Windows-1252  each letter other than ASCII weighs 1 for every ASCII
//                 letter beside it ("café"), each no-break space,
//                 quotation mark, dash and the like 1 when it stands beside
//                 ASCII;
//     the heavier of the two when it weighs above 0; else the detector's
//     reading when it names a Cyrillic or an East Asian multi-byte
//     encoding (those it tells from a few letters); else none.
// `truncated` says the bytes stop at a read limit: a character cut there
// is then neither counted as stray nor decoded. Pure; any thread; the
// detector sees at most the first 64 KiB.

#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

// The ICU converter name of the most plausible reading of bytes that hold
// no NUL byte ("UTF-8" for valid UTF-8), none when no reading is plausible.
std::optional<std::string> plausibleTextEncoding(std::string_view bytes, bool truncated = false);

// What decodeText does with bytes whose encoding cannot be told.
enum class UnknownEncoding { keepAscii, refuse };

// The decoding above, of bytes already read; `truncated` says the bytes end
// at a read limit rather than at the end of the file. None for binary
// bytes and undecodable UTF-16.
std::optional<std::string> decodeText(std::string_view bytes, bool truncated,
                                      UnknownEncoding unknown = UnknownEncoding::keepAscii);

// "UTF-16LE" or "UTF-16BE" when bytes without a byte-order mark read as
// UTF-16 by the NUL bytes of their first units (see above), else null.
const char* utf16WithoutMark(std::string_view bytes, bool truncated);

// The ASCII bytes as they are, each run of other bytes one U+FFFD.
std::string asciiOnlyText(std::string_view bytes);

}  // namespace tavrin
