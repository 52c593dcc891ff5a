#pragma once
// The file actions a local file row offers, in menu order. `copyFile` is
// offered for files and folders only (see SearchResultItem::fileMenuActions).

namespace tavrin {

enum class ResultFileMenuAction {
    preview,   // quick preview of the file
    details,   // the file details sheet
    reveal,    // show it in the file manager
    copyFile,  // put the file itself on the clipboard
    copyPath,  // put its path on the clipboard
};

}  // namespace tavrin
