#pragma once
// The lowest layer of the file-query parser: the phrases that say *what* is
// searched. An explicit file-name phrase ("文件名含报告的pdf"), a type word
// or extension ("图片", "mp4格式"), a size bound ("大于 10MB"), a type word
// written right after a name ("报告pdf"); the condition-tail sub-parse that
// the tag and recently-used steps run on what follows their own phrase; and
// the text operations every step shares.
//
// Every operation is a pure function of its text and may run on any thread.
// Patterns and word tables are built once per process on first use. Each
// operation runs once per query; every pattern is linear in the text
// (anchored, or bounded repetition), so a 20000-character query costs
// milliseconds at most.

#include "sources/files/ItemTypeDescriptor.h"
#include "sources/files/LocalItemFilter.h"
#include "sources/files/LocalNameSearchIntent.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tavrin::file_query {

// "，", "," and "、" become spaces; trimmed; leading "的" removed; runs of
// white space become one space.
std::string normalizingSeparators(std::string_view text);

// The kind-word lookup of a whole text: trimmed, "普通文件" read as "文件".
std::optional<ItemTypeDescriptor> kindWordDescriptor(std::string_view text);

// A query that states the file name with a name phrase and a known type:
// "文件名含报告的pdf", "文件名含报告、合同的图片", "名称含项目的文件夹".
std::optional<LocalNameSearchIntent> parseNameTermRequest(std::string_view text);

// A query made of a type, possibly a size bound and possibly a name in
// front of a type word: the filter and the name ("" when none). Two size
// bounds at once are not supported (no result).
std::optional<std::pair<LocalItemFilter, std::string>> parseTypeAndSize(std::string_view text);

// "报告pdf" → ("报告", the PDF descriptor): a name with a kind word at its end.
std::optional<std::pair<std::string, ItemTypeDescriptor>> splitTrailingKindWord(std::string_view text);

// The name left in a type text once its type words are gone ("" when none).
std::string nameRemainder(std::string_view typeText);

// The type a type-and-size text names.
std::optional<ItemTypeDescriptor> itemTypeDescriptorInTypeText(std::string_view text, bool hasSizeCondition);

// The first match of the "larger than" / "smaller than" pattern read as a
// byte count and a label ("1.5 GB"); none when it does not read, is not
// above zero or does not fit 64 bits.
std::optional<std::pair<std::int64_t, std::string>> matchLargerThan(std::string_view text);
std::optional<std::pair<std::int64_t, std::string>> matchSmallerThan(std::string_view text);

// The longest kind word the text contains ("什么文件" → the file descriptor).
std::optional<ItemTypeDescriptor> firstKindWord(std::string_view text);

// Whether the text mentions a type, a name phrase, a date word, a size.
bool mentionsConditionWords(std::string_view text);

// A name phrase, a type and size, a bare kind word, (when allowed) a word
// for files and folders, else the text as a name with the plain file filter
// (no filter when it mentions condition words).
LocalNameSearchIntent parseNameOrType(std::string_view text, bool allowsFilesAndFolders);

// Like parseNameOrType but always with a filter: a name that is a question
// ("什么文件") becomes an empty name with the kind it mentions.
LocalNameSearchIntent parseConditionTail(std::string_view text, bool allowsFilesAndFolders);

// {file, folder}, any extension, "文件和文件夹".
LocalItemFilter filesAndFoldersFilter();

// The pattern that announces a file name ("文件名含", "标题包含", …).
bool announcesFileName(std::string_view text);

// The name and extension of "文件名含旅行的mp4"-like queries (group 1, 2).
std::optional<std::pair<std::string, std::string>> nameWithExtension(std::string_view text);

// A name text the name phrase never accepts alone: 的, 为, 叫, 是.
bool isRejectedNameText(std::string_view name);

}  // namespace tavrin::file_query
