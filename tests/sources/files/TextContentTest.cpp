#include "core/text/TextLikeBytes.h"
#include "core/text/Utf8.h"
#include "sources/files/ContentHitSnippet.h"
#include "sources/files/CrawlingFileMetadataIndex.h"
#include "sources/files/TextFileContent.h"
#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <set>
#include <vector>

namespace tavrin {
namespace {

TEST(TextFileContent, DecodesByMarkOrByValidity) {
    struct Case {
        std::string bytes;
        bool truncated;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"plain text", false, "plain text"},
        {"\xEF\xBB\xBFwith mark", false, "with mark"},
        {std::string("\xFF\xFEh\0i\0", 6), false, "hi"},
        {std::string("\xFE\xFF\0h\0i", 6), false, "hi"},
        {std::string("\xFF\xFE\x2D\x4E\x87\x65", 6), false, "中文"},
        {"\xD6\xD0\xCE\xC4 gbk", false, "中文 gbk"},                  // GB18030 (GBK) bytes
        {std::string("ELF\0\x01\x02", 6), false, std::nullopt},        // binary
        // neither UTF-8 nor GB18030: Windows-1252 when it reads as Western text,
        // UTF-8 when it is mostly that
        {"\x80\x80\xFF", false, "\xEF\xBF\xBD"},  // no plausible reading: ASCII only
        {"caf\xE9 cr\xE8me", false, "café crème"},
        {"中文 zebra \xFF 会议", false, "中文 zebra \xEF\xBF\xBD 会议"},
        // a Chinese UTF-8 text cut inside a character: valid GB18030 as well
        {"预算\xE4\xBC 袋鼠 \x9A议", false, "预算\xEF\xBF\xBD 袋鼠 \xEF\xBF\xBD议"},
        {"\xE9t\xE9 \xE4\xB8\xAD", false, "été ä¸\xC2\xAD"},  // one sequence, two strays
        {std::string("h\0i\0 \0t\0h\0e\0r\0e\0", 16), false, "hi there"},  // UTF-16LE without a mark
        {std::string("\0h\0i\0 \0t\0h\0e\0r\0e", 16), false, "hi there"},  // UTF-16BE without a mark
        {"\xCC\xEE\xF1\xEA\xE2\xE0", false, "Москва"},  // Windows-1251, not GB18030's 填耜忄
        {"\xB3U\xB9\xAB", false, "\xEF\xBF\xBDU\xEF\xBF\xBD"},  // two Big5 characters: undecided, ASCII kept
        {"ab\xE4\xB8", true, "ab"},                                    // a character cut by the limit
        {"ab\xE4\xB8", false, "abä¸"},  // the same bytes at the end: a Latin letter, no rare ideograph
    };
    for (const auto& c : cases) EXPECT_EQ(decodeText(c.bytes, c.truncated), c.text) << c.bytes;
    // A caller may refuse what no encoding reads plausibly.
    EXPECT_EQ(decodeText("\xB3U\xB9\xAB", false, UnknownEncoding::refuse), std::nullopt);
    EXPECT_EQ(decodeText("caf\xE9", false, UnknownEncoding::refuse), "café");
}

// Whether ripgrep finds `word` in the file (ASCII case ignored, a fixed
// string), reading it as `encoding` (its own detection when empty).
bool ripgrepFinds(const std::string& word, const std::string& path, const std::string& encoding) {
    std::vector<std::string> arguments = {"rg", "--quiet", "--ignore-case", "--fixed-strings", "--no-config"};
    if (!encoding.empty()) arguments.insert(arguments.end(), {"--encoding", encoding});
    arguments.insert(arguments.end(), {"--", word, path});
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "rg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << "ripgrep could not be started";
    if (spawned != 0) return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "ripgrep failed on " << path;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Files in the encodings people keep, each searched for words that should
// and should not be in it: the content search finds what ripgrep finds when
// told the file's encoding, and the text it shows is the file's own.
// The preview shows as text what the content search reads as text: UTF-16
// without its mark too, never a program.
TEST(TextFileContent, ThePreviewTakesAsTextWhatTheDecoderReads) {
    const std::string cases[] = {
        "plain text", std::string("\xFF\xFEh\0i\0", 6), std::string("h\0i\0 \0t\0h\0e\0r\0e\0", 16),
        std::string("\0h\0i\0 \0t\0h\0e\0r\0e", 16), std::string("ELF\0\x01\x02", 6),
        std::string("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0", 20)};
    for (const auto& bytes : cases) {
        EXPECT_EQ(bytesReadAsText(bytes), decodeText(bytes, true).has_value()) << ::testing::PrintToString(bytes);
    }
}

TEST(TextFileContent, FindsWhatRipgrepFindsInEveryEncoding) {
    std::string utf16 = "\xFF\xFE";
    for (const char16_t unit : std::u16string_view(u"Quokka 袋鼠 note\n")) {
        utf16 += static_cast<char>(unit & 0xFF);
        utf16 += static_cast<char>(unit >> 8);
    }
    struct Case {
        std::string_view name;
        std::string bytes;
        std::string encoding;  // told to ripgrep; empty: its own reading
        std::string shown;     // part of the text as shown
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"Latin-1, accented letters before letters",
         "Trois caf\xE9s et deux th\xE9s.\nLe menu\xA0""complet co\xFBte douze euros.\n", "latin1",
         "Trois cafés et deux thés.\nLe menu\u00A0complet coûte",
         {"café", "cafés", "thés", "complet", "coûte", "douze", "閟", "zebra"}},
        {"Windows-1252 quotation marks and dashes", "\x93""Cr\xE8me br\xFBl\xE9""e\x94 \x96 dessert\n", "windows-1252",
         "“Crème brûlée” – dessert", {"crème", "brûlée", "dessert"}},
        {"Latin-1, accented letter at a word's end", "un caf\xE9\nzebra\n", "latin1", "un café", {"café", "zebra"}},
        {"UTF-8 with damaged bytes", "袋鼠 \xFF\xFE quokka\n", "", "袋鼠 \xEF\xBF\xBD\xEF\xBF\xBD quokka",
         {"袋鼠", "quokka", "è¢", "ÿþ"}},
        {"GB18030",
         "\xBD\xF1\xCC\xEC\xB5\xC4\xBB\xE1\xD2\xE9\xBC\xCD\xD2\xAA\xA3\xBA\xD4\xA4\xCB\xE3\xD3\xEB\xCF\xEE\xC4\xBF"
         "\xA1\xA3\xA3\xC1\xA3\xC2\xA3\xC3\n",
         "gb18030", "今天的会议纪要：预算与项目。ＡＢＣ", {"会议", "预算", "ＡＢＣ", "zebra"}},
        {"GB18030, short", "\xD6\xD0\xCE\xC4 gbk\n", "gb18030", "中文 gbk", {"中文", "gbk"}},
        {"UTF-16 with a byte-order mark", utf16, "", "Quokka 袋鼠 note", {"quokka", "袋鼠", "note", "zebra"}},
        {"UTF-8, full-width letters", "型号 ＡＢＣ１２３ 说明\n", "", "型号 ＡＢＣ１２３", {"ＡＢＣ１２３", "说明", "zebra"}},
    };
    testing::TemporaryFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / "file.txt").native();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        const auto text = readTextFile(path);
        ASSERT_TRUE(text);
        EXPECT_NE(text->find(c.shown), std::string::npos) << *text;
        for (const std::string& word : c.words) {
            const auto hit = findInTextFile(path, TextFinder(word));
            EXPECT_EQ(hit.has_value(), ripgrepFinds(word, path, c.encoding)) << word;
            if (hit) {
                EXPECT_EQ(hit->text, *text);
            }
        }
    }
}

// The encoding fixtures, each named "<its encoding>.<what it shows>.txt";
// "undecided" marks one too short for its encoding to be told. For every
// query the crawler finds the files ripgrep finds when told each file's
// encoding, and for an ASCII word those a byte-wise search finds as well:
// a misread file neither loses an ASCII word nor yields a word it does not
// hold. From an undecided file a word of another script may be missed, but
// is never invented.
TEST(TextFileContent, CrawlerFindsWhatRipgrepFindsWithEachFilesEncoding) {
    const std::filesystem::path folder = std::filesystem::path(TAVRIN_FIXTURE_DIR) / "encodings";
    const std::string queries[] = {"quokka", "note", "公", "话", "填", "袋鼠", "遊客", "観察", "ﾃｽﾄ",
                                   "Москва", "café", "naïve", "会议"};
    const auto listed = [](const std::set<std::string>& names) {
        std::string text;
        for (const auto& name : names) text += "\n  " + name;
        return text.empty() ? std::string(" none") : text;
    };
    for (const std::string& word : queries) {
        std::set<std::string> expected, mayMiss;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().native();
            if (entry.path().extension() != ".txt") continue;
            const std::string encoding = name.substr(0, name.find('.'));
            const bool found = ripgrepFinds(word, entry.path().native(), encoding) ||
                               (isAsciiBytes(word) && ripgrepFinds(word, entry.path().native(), ""));
            if (!found) continue;
            const bool undecided = name.find(".undecided.") != std::string::npos && !isAsciiBytes(word);
            (undecided ? mayMiss : expected).insert(name);
        }
        platform::FileMetadataQuery query;
        query.locations = {folder.native()};
        query.textContains = word;
        query.extensions = {"txt"};  // not the folder's README
        query.limit = std::numeric_limits<std::size_t>::max();
        std::set<std::string> found;
        std::mutex mutex;
        const auto outcome = CrawlingFileMetadataIndex().run(query, {}, [&](std::vector<platform::FileMetadataHit> batch) {
            std::lock_guard lock(mutex);
            for (const auto& hit : batch) {
                const std::string name = std::filesystem::path(hit.path).filename().native();
                if (!mayMiss.contains(name)) found.insert(name);
            }
        });
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(found, expected) << "\"" << word << "\": the crawler found" << listed(found)
                                   << "\nripgrep, told each file's encoding, found" << listed(expected);
    }
}

TEST(TextFileContent, ReadsRegularFilesOnlyAndBounded) {
    testing::TemporaryFolder folder;
    std::ofstream(folder / "a.txt") << "0123456789";
    EXPECT_EQ(readTextFile((folder / "a.txt").native(), 4), "0123");
    ASSERT_EQ(::mkfifo((folder / "pipe.txt").c_str(), 0600), 0);
    EXPECT_EQ(readTextFile((folder / "pipe.txt").native()), std::nullopt);  // never blocks on a FIFO
    std::filesystem::create_symlink(folder / "a.txt", folder / "link.txt");
    EXPECT_EQ(readTextFile((folder / "link.txt").native()), std::nullopt);
    EXPECT_EQ(readTextFile((folder / "missing.txt").native()), std::nullopt);
}

TEST(TextFileContent, FinderFoldsCaseDiacriticsAndWidth) {
    struct Case {
        std::string_view query, text;
        std::optional<std::size_t> offset;
    };
    const Case cases[] = {
        {"zebra", "A ZEBRA here", 2},
        {"cafe", "un café noir", 0},  // found only after folding: no offset
        {"Café", "UN CAFÉ", 0},
        {"abc", "ＡＢＣ１", 0},
        {"会议", "今天的会议纪要", 9},
        {"*", "literal * star", 8},
        {"カ", "ガ", 0},                 // kana lose their voiced mark
        {"a,b", "a，b", 0},              // full-width punctuation when the query has punctuation
        {"ab", "a，b", std::nullopt},
        {"ab", "会议：a b。", std::nullopt},  // Chinese text is not folded: nothing to find
        {"привет", "ПРИВЕТ", 0},
        {"fi", "ﬁle", 0},                // a ligature
        {"１２", "12", 0},
        {"a?c", "abc", std::nullopt},  // no wildcards
        {"missing", "nothing here", std::nullopt},
        {"ZEBRA 项目", "budget Zebra 项目", 7},  // ASCII case inside a query that is not ASCII
        {"k", "OK", 1},
        {"qu", "q", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(TextFinder(c.query).find(c.text), c.offset) << c.query << " in " << c.text;
}

// The content search reads and searches a file in one go; its answer must be
// that of decoding the file and then searching the text, for every encoding
// and every kind of hit (plain, only after folding, none).
TEST(TextFileContent, FindingInAFileAnswersAsDecodingThenSearching) {
    const std::string texts[] = {
        "a long run of plain ascii words, then the Zebra at the end",
        "今天的会议纪要 budget 预算 zebra 项目 plan 会议",
        "un café noir, ＡＢＣ１ and ﬁle, ПРИВЕТ",
        "会议：a b。a，b",
        "\xEF\xBB\xBFmarked zebra text",
        std::string("\xFF\xFE\x2D\x4E\x87\x65z\0e\0b\0r\0a\0", 16),                 // UTF-16 LE
        "\xD6\xD0\xCE\xC4 gbk zebra \xA3\xC1\xA3\xC2\xA3\xC3",                    // GB18030 with full-width ABC
        "\xD6\xD0\xCE\xC4\xD6\xD0\xCE\xC4\xD6\xD0\xCE\xC4 plain words here",  // GB18030, no hit
        std::string("zebra\0binary", 12),
        "\x80\x80\xFF zebra",
        "un caf\xE9 cr\xE8me, zebra",           // ISO-8859-1
        "中文 zebra \xFF 会议 ＡＢＣ",  // UTF-8 with a stray byte
        "ab \xE4\xB8\xAD\xE6\x96\x87 zebra \xF0\x9F\x98\x80 \xF0\x90\x90\xA8 end",  // an emoji, a Deseret letter
        "ｚｅｂｒａ ＋ カ",
    };
    const std::string queries[] = {"zebra", "ZEBRA", "abc", "cafe", "会议", "中文", "a,b", "ab",
                                   "fi",    "привет", "+",  "ガ",   "𐐨",  "end",  "ZEBRA 项目"};
    testing::TemporaryFolder folder;
    int n = 0;
    for (const auto& text : texts) {
        const std::string path = (folder / ("f" + std::to_string(n++) + ".txt")).native();
        std::ofstream(path, std::ios::binary) << text;
        for (const std::size_t limit : {contentReadLimit, std::size_t{9}}) {
            for (const auto& query : queries) {
                const TextFinder finder(query);
                std::optional<std::pair<std::string, std::size_t>> expected;
                if (auto decoded = readTextFile(path, limit)) {
                    if (auto offset = finder.find(*decoded)) expected.emplace(*decoded, *offset);
                }
                std::optional<std::pair<std::string, std::size_t>> found;
                if (auto hit = findInTextFile(path, finder, limit)) found.emplace(hit->text, hit->offset);
                EXPECT_EQ(found, expected) << query << " in " << text << " limit " << limit;
            }
        }
    }
}

// The one-pass check reads long texts 64 bytes at a time: a character of
// every kind (one folding changes, one it leaves, a broken one) at every
// place around the boundaries, behind CJK ideographs that straddle them.
TEST(TextFileContent, FindingAnswersAlikeAtEveryPlaceInALongText) {
    const std::string inserts[] = {"ｚｅｂｒａ", "café", "。，", "\xEF\xBC\x8C", "\xF0\x9F\x98\x80",
                                   "\xF0\x90\x90\xA8", "\xE4\xB8", "\xC0\xAF", "\xED\xA0\x80", "\xBF",
                                   "\xE0\x80\x80", "\xF4\x90\x80\x80", "zebra",
                                   // a character folding changes, then a broken one, and
                                   // the other way round
                                   "é\xBF", "Ω\xED\xA0\x80", "\xE4\xB8ｚｅｂｒａ"};
    const std::string queries[] = {"zebra", "会议预算", "预算 tail", "，"};
    testing::TemporaryFolder folder;
    const std::string path = (folder / "long.txt").native();
    for (const auto& insert : inserts) {
        for (std::size_t lead = 0; lead < 80; ++lead) {
            const std::string text = std::string(lead, 'x') + "会议" + insert + "预算 tail 项目 and more words " +
                                     "会议纪要 again 会议纪要 again 会议纪要 again 会议纪要 again 会议纪要 end";
            std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
            for (const auto& query : queries) {
                const TextFinder finder(query);
                std::optional<std::pair<std::string, std::size_t>> expected;
                if (auto decoded = readTextFile(path)) {
                    if (auto offset = finder.find(*decoded)) expected.emplace(*decoded, *offset);
                }
                std::optional<std::pair<std::string, std::size_t>> found;
                if (auto hit = findInTextFile(path, finder)) found.emplace(hit->text, hit->offset);
                ASSERT_EQ(found, expected) << query << " in " << text;
                if (query == "zebra" && (insert == "ｚｅｂｒａ" || insert == "zebra")) {
                    EXPECT_TRUE(found) << lead;
                }
            }
        }
    }
}

// A walk reads every file into one buffer and keeps only the text around
// the hit: that text must be the cut of the whole text, in every encoding,
// wherever the word stands, whatever the buffer held before.
TEST(TextFileContent, TheKeptTextIsTheWholeTextsCutAroundTheHit) {
    const auto utf16 = [](std::u16string_view text) {
        std::string bytes = "\xFF\xFE";
        for (const char16_t unit : text) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        return bytes;
    };
    const auto repeated = [](std::string_view part, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += part;
        return text;
    };
    struct Encoding {
        std::string_view name;
        std::string filler;  // about 8 KB of text without the word
        std::string word;    // the word as the file holds it
    };
    const Encoding encodings[] = {
        {"UTF-8", repeated("会议纪要 budget notes ", 300), "Zebra"},
        {"UTF-16", "", ""},  // built below: the mark must come first
        {"GB18030", repeated("\xD6\xD0\xCE\xC4 gbk words ", 600), "Zebra"},
        {"Windows-1252", repeated("caf\xE9 cr\xE8me ", 700), "Zebra"},
    };
    testing::TemporaryFolder folder;
    std::string buffer;
    int n = 0;
    for (const Encoding& encoding : encodings) {
        for (const double place : {0.0, 0.5, 1.0}) {
            std::string bytes;
            if (encoding.name == "UTF-16") {
                std::u16string text;
                for (int i = 0; i < 300; ++i) text += u"会议纪要 budget notes ";
                text.insert(static_cast<std::size_t>(place * static_cast<double>(text.size())), u"Zebra");
                bytes = utf16(text);
            } else {
                bytes = encoding.filler;
                bytes.insert(static_cast<std::size_t>(place * static_cast<double>(bytes.size())), encoding.word);
            }
            const std::string path = (folder / ("f" + std::to_string(n++) + ".txt")).native();
            std::ofstream(path, std::ios::binary) << bytes;
            const TextFinder finder("zebra");
            const auto whole = findInTextFile(path, finder);
            ASSERT_TRUE(whole) << encoding.name << " at " << place;
            for (const std::size_t radius : {std::size_t{2048}, std::size_t{7}}) {
                SCOPED_TRACE(std::string(encoding.name) + " at " + std::to_string(place) + ", radius " +
                             std::to_string(radius));
                const auto kept = findInTextFile(path, finder, contentReadLimit, buffer, radius);
                ASSERT_TRUE(kept);
                EXPECT_EQ(kept->text, textAround(whole->text, whole->offset, radius));
                EXPECT_EQ(kept->text.substr(kept->offset, 5), "Zebra");
                EXPECT_EQ(contentHitSnippet(kept->text, "zebra", 150),
                          contentHitSnippet(textAround(whole->text, whole->offset, radius), "zebra", 150));
                EXPECT_EQ(kept->size, static_cast<std::int64_t>(bytes.size()));
            }
        }
    }
    // A short file after the long ones: nothing of theirs is left in its text.
    const std::string shortPath = (folder / "short.txt").native();
    std::ofstream(shortPath, std::ios::binary) << "a zebra";
    const auto kept = findInTextFile(shortPath, TextFinder("zebra"), contentReadLimit, buffer, 2048);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->text, "a zebra");
    EXPECT_EQ(kept->offset, 2u);
}

TEST(ContentHitSnippet, WindowsAroundTheHit) {
    std::string thousand;
    for (int i = 0; i < 1000; ++i) thousand.push_back(static_cast<char>('a' + i % 7));
    thousand.replace(200, 3, "XYZ");
    const std::string middle = "…" + thousand.substr(150, 150) + "…";
    struct Case {
        std::optional<std::string> content;
        std::string query;
        std::string snippet;
    };
    const Case cases[] = {
        {std::nullopt, "词", "系统索引显示正文命中“词”"},
        {" \n\t ", "b", "系统索引显示正文命中“b”"},
        {"a   b\n\nc", "b", "a b c"},
        {thousand, "xyz", middle},
        {thousand.substr(0, 400), "absent", thousand.substr(0, 150) + "…"},
        {"前言。今天的会议纪要在这里", "会议", "前言。今天的会议纪要在这里"},
    };
    for (const auto& c : cases) EXPECT_EQ(contentHitSnippet(c.content, c.query, 150), c.snippet) << c.query;
}

}  // namespace
}  // namespace tavrin
