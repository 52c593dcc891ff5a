#pragma once
// Reading what a file's details sheet shows, and copying a file or folder
// itself to the clipboard. Both read the file system; main thread (each
// call is one or two metadata reads).

#include "core/url/Url.h"
#include "platform/files/FileTypeDescriber.h"
#include "platform/workspace/Pasteboard.h"
#include "sources/files/FileDetails.h"

#include <expected>
#include <string>

namespace tavrin {

// The item's kind, size and dates (the link's target for a symbolic link),
// named by the normal form of its path ("." and ".." resolved). The kind is
// fileKindDescription's (sources/files/FileKindDescription.h), the words
// the preview's card uses too. The creation date is left out where the file
// system keeps none. The error is the sentence to show when the item cannot
// be read.
std::expected<FileDetails, std::string> readFileDetails(const Url& url, std::string matchReason,
                                                        const platform::FileTypeDescriber* fileTypes = nullptr,
                                                        std::string_view language = "zh-Hans");

enum class FileCopyOutcome {
    copiedFile,
    copiedFolder,
    missing,      // not a file URL, or nothing at its path
    unreadable,   // there, but this user may not read it
    writeFailed,  // the clipboard refused the URL
};

// Checks the item first; clears the clipboard and writes the URL only once
// both checks passed.
FileCopyOutcome copyFileToPasteboard(const Url& url, platform::Pasteboard& pasteboard);

}  // namespace tavrin
