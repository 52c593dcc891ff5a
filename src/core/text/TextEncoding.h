#pragma once
// Which encoding a text file without a byte-order mark is most plausibly
// in, told from its bytes alone: the choice the content search reads files
// by, meant for any reader of text files of unknown origin.
//
// Valid UTF-8 (plain ASCII included) is UTF-8, found in one pass. Other
// bytes are weighed, one more pass, by how plausible each reading is:
//   utf8         the bytes in well-formed UTF-8 sequences other than ASCII
//                are more than twice the stray bytes: a UTF-8
//                file with a few damaged bytes. Such sequences hardly occur
//                by chance in the other encodings (a letter of a single-byte
//                encoding is followed by ASCII, not by continuation bytes).
//   gb18030      a Chinese text (GB18030, which covers GBK and GB2312): its
//                two-byte characters from the common GB2312 rows (both
//                bytes from A1) weigh 2 each, stray bytes -3 each, the rare
//                characters nothing. Latin text whose accented letter is
//                followed by an ASCII letter ("é" then "s") also forms valid
//                GB18030, but only of the rare characters.
//   windows1252  a Western single-byte text (ISO-8859-1 read as its
//                superset Windows-1252): each letter other than ASCII weighs
//                1 for every ASCII letter beside it ("café", "été"), each
//                no-break space, quotation mark, dash and the like 1 when
//                it stands beside ASCII. Chosen unless the Chinese reading
//                weighs more; it reads every byte.
// `truncated` says the bytes stop at a read limit: a character cut there
// is then not counted as stray. Pure; any thread.

#include <string_view>

namespace tavrin {

enum class TextEncoding { utf8, gb18030, windows1252 };

TextEncoding plausibleTextEncoding(std::string_view bytes, bool truncated = false);

}  // namespace tavrin
