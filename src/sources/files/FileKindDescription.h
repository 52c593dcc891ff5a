#pragma once
// The kind of a file or folder in words, as both the file details card and
// the preview's card name it: the desktop's description of its type (found
// by `fileTypes` from the name and the first bytes, in `language`); else
// "文件夹" for a folder; else the upper-cased extension followed by " 文件"
// ("XYZ 文件"); else "二进制文件" for bytes of no known kind; else "文件".
//
// The fixed words are Chinese keys, shown through fileTypeText (panel) in
// the interface language. Reads the file system through `fileTypes` (a few
// kilobytes at most); any thread, as the describer allows.

#include "platform/files/FileTypeDescriber.h"

#include <string>
#include <string_view>

namespace tavrin {

std::string fileKindDescription(const std::string& path, bool isDirectory, const platform::FileTypeDescriber* fileTypes,
                                std::string_view language);

}  // namespace tavrin
