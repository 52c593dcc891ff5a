#pragma once
// The fixed words with which a file query names what it looks for: the
// kind words ("图片", "视频", "文件夹", "pdf", …) and the descriptors they
// stand for, the single extensions a query may name, the video extensions
// and the size units. Kinds and types come from these words and from a
// file's extension only; nothing here reads a file.
//
// Every table is built on first use (thread-safe static initialisation) and
// is read-only afterwards; any thread may read them.

#include "sources/files/ItemTypeDescriptor.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::file_types {

const ItemTypeDescriptor& fileTypeDescriptor();      // {file}, any extension, "文件"
const ItemTypeDescriptor& folderTypeDescriptor();    // {folder}, "文件夹"
const ItemTypeDescriptor& documentTypeDescriptor();  // pdf doc docx txt md markdown rtf pages, "文档"
const ItemTypeDescriptor& wordDocumentTypeDescriptor();  // doc docx, "Word 文档"
const ItemTypeDescriptor& pdfTypeDescriptor();           // pdf, "PDF 文档"
const ItemTypeDescriptor& imageTypeDescriptor();         // jpg … svg, "图片"
const ItemTypeDescriptor& videoTypeDescriptor();         // mp4 … 3gp 3g2, "视频"

// One named extension (lower case, no dot) to what a query naming it means;
// 16 entries ("md" and "markdown" share one, so do "doc" and "docx").
const std::map<std::string, ItemTypeDescriptor, std::less<>>& extensionTypeDescriptors();
// The keys of `extensionTypeDescriptors`.
const std::vector<std::string>& knownExtensionKeywords();
// mp4 mov m4v avi mkv webm mpg mpeg (not 3gp and 3g2, which the video
// descriptor admits but a query does not name alone).
const std::set<std::string, std::less<>>& videoFileExtensions();
// KB, MB, GB, TB in decimal bytes; none for any other unit.
std::optional<std::int64_t> sizeUnitMultiplier(std::string_view upperCaseUnit);

// The descriptor one kind word stands for: the word lower-cased (ASCII) and
// without spaces, looked up in the word sets (folder, image, video,
// document, file, Word, PDF, in that order), else with "格式", "类型",
// "扩展名", "后缀", "文档", "文檔", "文件" and "檔案" removed and looked up
// among the named extensions. "Word 文档" gives the Word descriptor,
// "mp4格式" the MP4 entry, "jpg" nothing.
std::optional<ItemTypeDescriptor> itemTypeDescriptor(std::string_view kindWord);

}  // namespace tavrin::file_types
