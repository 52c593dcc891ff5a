/*
 * Turns the words of a file query into item descriptors, extension keys and byte multipliers. The
 * main path is itemTypeDescriptor: it normalizes the word, compares it with the kind word sets,
 * then strips the Chinese fillers and tries the rest as a key of the extension table. The word
 * sets come first, so "doc" is settled there before the table is asked. The tables are
 * function-local statics handed out by const reference, while the lookup by word returns a copy
 * the caller owns.
 */
#include "sources/files/FileTypeVocabulary.h"

#include <array>
#include <cstring>
#include <utility>

namespace tavrin::file_types {

namespace {

using Kind = SearchResultKind;

ItemTypeDescriptor fileDescriptor(std::set<std::string> extensions, std::string description) {
    return ItemTypeDescriptor{{Kind::file}, std::move(extensions), std::move(description)};
}

// Gives the form the word sets are written in: "Word 文档" becomes "word文档". Only U+0020 is dropped,
// and bytes of multi-byte characters pass unchanged because none of them falls in A–Z.
std::string normalizedKindWord(std::string_view word) {
    std::string out;
    out.reserve(word.size());
    for (char c : word) {
        if (c == ' ') continue;
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

// Every occurrence of `word` removed, left to right: one pass over the text
// (erasing in place moved the rest of the text once per occurrence).
void removeAll(std::string& text, std::string_view word) {
    // memmem: a first-byte scan stops at every character of Chinese text.
    const auto next = [&](std::size_t from) -> const char* {
        // `word` must not be empty: memmem finds an empty needle at once, `copied` would then stay
        // where it is and the loop below would not end.
        return static_cast<const char*>(::memmem(text.data() + from, text.size() - from, word.data(), word.size()));
    };
    const char* found = next(0);
    if (!found) return;
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    // Copies the stretch before each hit and resumes behind it. With "格式" removed, "mp4格式" keeps
    // bytes 0 to 3 and goes on at byte 9, the end of the text. Text that only comes together
    // through a removal is not searched again.
    for (; found; found = next(copied)) {
        const auto at = static_cast<std::size_t>(found - text.data());
        out.append(text, copied, at - copied);
        copied = at + word.size();
    }
    out.append(text, copied);
    text = std::move(out);
}

std::size_t asciiByteCount(std::string_view text) {
    std::size_t count = 0;
    // The cast matters where char is signed: bytes of Chinese characters would be negative there
    // and would count as below 0x80.
    for (char c : text) count += static_cast<unsigned char>(c) < 0x80;
    return count;
}

// One descriptor and the words that lead to it. The descriptor is held as a function, so filling
// this table builds no descriptor; that happens when a word first hits.
struct WordSet {
    std::vector<std::string_view> words;
    const ItemTypeDescriptor& (*descriptor)();
};

const std::array<WordSet, 7>& kindWordSets() {
    // Words are compared with the output of normalizedKindWord, so an entry must be lower case and
    // without spaces or it cannot match. The views point at string literals and stay valid.
    static const std::array<WordSet, 7> sets = {{
        {{"文件夹", "資料夾", "目录", "目錄"}, folderTypeDescriptor},
        {{"图片", "图片文件", "圖片", "圖片檔案", "照片", "图像", "影像", "图像文件"}, imageTypeDescriptor},
        {{"视频", "视频文件", "視頻", "視頻檔案", "影片", "影片文件", "影片檔案"}, videoTypeDescriptor},
        {{"文档", "文档文件", "文檔", "文檔檔案"}, documentTypeDescriptor},
        {{"文件", "檔案"}, fileTypeDescriptor},
        {{"word文档", "word文件", "word文檔", "word檔案", "doc文档", "doc文件", "doc文檔", "doc檔案", "docx文档",
          "docx文件", "docx文檔", "docx檔案", "doc", "docx"},
         wordDocumentTypeDescriptor},
        {{"pdf文档", "pdf文件", "pdf檔案", "pdf"}, pdfTypeDescriptor},
    }};
    return sets;
}

}  // namespace

const ItemTypeDescriptor& fileTypeDescriptor() {
    static const ItemTypeDescriptor d{{Kind::file}, std::nullopt, "文件"};
    return d;
}

const ItemTypeDescriptor& folderTypeDescriptor() {
    static const ItemTypeDescriptor d{{Kind::folder}, std::nullopt, "文件夹"};
    return d;
}

const ItemTypeDescriptor& documentTypeDescriptor() {
    static const ItemTypeDescriptor d =
        fileDescriptor({"pdf", "doc", "docx", "txt", "md", "markdown", "rtf", "pages"}, "文档");
    return d;
}

const ItemTypeDescriptor& wordDocumentTypeDescriptor() {
    static const ItemTypeDescriptor d = fileDescriptor({"doc", "docx"}, "Word 文档");
    return d;
}

const ItemTypeDescriptor& pdfTypeDescriptor() {
    static const ItemTypeDescriptor d = fileDescriptor({"pdf"}, "PDF 文档");
    return d;
}

const ItemTypeDescriptor& imageTypeDescriptor() {
    static const ItemTypeDescriptor d =
        fileDescriptor({"jpg", "jpeg", "png", "heic", "heif", "gif", "webp", "tif", "tiff", "bmp", "svg"}, "图片");
    return d;
}

const ItemTypeDescriptor& videoTypeDescriptor() {
    static const ItemTypeDescriptor d =
        fileDescriptor({"mp4", "mov", "m4v", "avi", "mkv", "webm", "mpg", "mpeg", "3gp", "3g2"}, "视频");
    return d;
}

const std::map<std::string, ItemTypeDescriptor, std::less<>>& extensionTypeDescriptors() {
    static const std::map<std::string, ItemTypeDescriptor, std::less<>> table = [] {
        std::map<std::string, ItemTypeDescriptor, std::less<>> t;
        t.emplace("mp4", fileDescriptor({"mp4"}, "MP4 文件"));
        t.emplace("mov", fileDescriptor({"mov"}, "MOV 文件"));
        t.emplace("m4v", fileDescriptor({"m4v"}, "M4V 文件"));
        t.emplace("avi", fileDescriptor({"avi"}, "AVI 文件"));
        t.emplace("mkv", fileDescriptor({"mkv"}, "MKV 文件"));
        t.emplace("webm", fileDescriptor({"webm"}, "WebM 文件"));
        t.emplace("mpg", fileDescriptor({"mpg"}, "MPG 文件"));
        t.emplace("mpeg", fileDescriptor({"mpeg"}, "MPEG 文件"));
        t.emplace("pdf", fileDescriptor({"pdf"}, "PDF 文档"));
        t.emplace("txt", fileDescriptor({"txt"}, "TXT 文档"));
        // "md" and "markdown" each admit both spellings, so a query naming one also finds files
        // ending in the other.
        t.emplace("md", fileDescriptor({"md", "markdown"}, "Markdown 文档"));
        t.emplace("markdown", fileDescriptor({"md", "markdown"}, "Markdown 文档"));
        t.emplace("rtf", fileDescriptor({"rtf"}, "RTF 文档"));
        t.emplace("doc", wordDocumentTypeDescriptor());
        t.emplace("docx", wordDocumentTypeDescriptor());
        t.emplace("pages", fileDescriptor({"pages"}, "Pages 文档"));
        return t;
    }();
    return table;
}

const std::vector<std::string>& knownExtensionKeywords() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        // Follows the map's order, so the keys come out sorted by bytes: "avi" first, "webm" last.
        for (const auto& [key, _] : extensionTypeDescriptors()) k.push_back(key);
        return k;
    }();
    return keys;
}

const std::set<std::string, std::less<>>& videoFileExtensions() {
    static const std::set<std::string, std::less<>> set = {"mp4", "mov", "m4v", "avi", "mkv", "webm", "mpg", "mpeg"};
    return set;
}

// The comparison is exact, so "mb" gives none and the caller has to upper-case the unit first.
std::optional<std::int64_t> sizeUnitMultiplier(std::string_view unit) {
    if (unit == "KB") return 1'000;
    if (unit == "MB") return 1'000'000;
    if (unit == "GB") return 1'000'000'000;
    if (unit == "TB") return 1'000'000'000'000;
    return std::nullopt;
}

std::optional<ItemTypeDescriptor> itemTypeDescriptor(std::string_view kindWord) {
    // Long words first, without building the normalized word: longer than
    // every kind word, they can only name an extension, and only with two to
    // eight ASCII bytes (see below). Spaces do not count.
    if (kindWord.size() > 32) {
        std::size_t ascii = 0;
        std::size_t spaces = 0;
        for (char c : kindWord) {
            spaces += c == ' ';
            ascii += static_cast<unsigned char>(c) < 0x80 && c != ' ';
        }
        // 32 bytes is well above the longest kind word, which takes 12. A run of 13 Chinese
        // characters is 39 bytes with no ASCII and ends here, while "mp4" followed by many fillers
        // goes on to the full lookup.
        if (kindWord.size() - spaces > 32 && (ascii < 2 || ascii > 8)) return std::nullopt;
    }
    std::string word = normalizedKindWord(kindWord);
    for (const auto& set : kindWordSets()) {
        for (std::string_view candidate : set.words) {
            // Only a match of the whole word counts. "文件夹" therefore reaches the folder set and is
            // not taken for "文件" with something behind it.
            if (word == candidate) return set.descriptor();
        }
    }
    // The fillers are Chinese, the extension keys ASCII of two to eight
    // letters: every ASCII byte survives the removal, so a word with fewer or
    // more of them names no extension.
    const std::size_t ascii = asciiByteCount(word);
    // The bounds are the shortest and longest keys, "md" and "markdown". A key outside two to
    // eight letters needs both this test and the one for long words widened, or it would not be
    // found.
    if (ascii < 2 || ascii > 8) return std::nullopt;
    // The fillers go one after another, so several may be stacked: "mp4格式文件" becomes "mp4文件" and
    // then "mp4".
    for (std::string_view filler : {"格式", "类型", "扩展名", "后缀", "文档", "文檔", "文件", "檔案"}) removeAll(word, filler);
    const auto& table = extensionTypeDescriptors();
    if (auto it = table.find(word); it != table.end()) return it->second;
    return std::nullopt;
}

}  // namespace tavrin::file_types
