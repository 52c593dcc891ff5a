#pragma once
// What the file details card shows of one FileDetails record: the symbol of
// its header, the rows of its fact grid (type, size, creation and
// modification time, why it matched; size never for folders, dates only
// when known, the reason always, even empty), the full path, and whether
// "打开方式…" is offered (files only).
//
// The labels are Chinese keys; the view writes every value in the interface
// language. Pure; any thread.

#include "sources/files/FileDetails.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class AppLocalization;

enum class FileDetailsFact { type, size, created, modified, reason };

struct FileDetailsCard {
    std::string symbol;
    std::vector<FileDetailsFact> facts;
    std::string path;  // of the standardised URL, as stored
    bool offersOpenWith = false;

    bool operator==(const FileDetailsCard&) const = default;
};

FileDetailsCard fileDetailsCard(const FileDetails& details);
// "类型", "大小", "创建时间", "修改时间", "命中原因".
std::string fileDetailsFactLabel(FileDetailsFact fact);
// A file's kind (fileKindDescription, sources/files/FileKindDescription.h)
// in the interface language: the desktop's words as they are (already in
// that language), the fixed kinds as a kind reads ("文件夹" is "Folder"
// here, where the result-type tab's "文件夹" is "Folders"), and the
// fallback made from the name's extension ("BIN 文件") through its pattern
// "%@ 文件". The details card's header and type row, and the preview's card.
std::string fileTypeText(std::string_view typeDescription, const AppLocalization& localization);
inline std::string fileDetailsTypeText(const FileDetails& details, const AppLocalization& localization) {
    return fileTypeText(details.typeDescription, localization);
}

}  // namespace tavrin
