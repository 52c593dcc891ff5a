#pragma once
// Shows one item in the desktop's file manager through the session bus:
// org.freedesktop.FileManager1.ShowItems([uri], "") on
// /org/freedesktop/FileManager1, which opens the item's folder with the item
// selected. The call waits at most `callTimeout` for the file manager's
// answer. Without a session bus or a file manager that answers, `showItem`
// reports false and the caller falls back to opening the folder.
//
// Blocks up to `callTimeout`; any thread.

#include "core/url/Url.h"

#include <chrono>

namespace tavrin::platform {

class FileManagerRevealer {
public:
    static constexpr std::chrono::milliseconds callTimeout{2000};

    // True when a file manager took the request.
    bool showItem(const Url& fileURL) const;
};

}  // namespace tavrin::platform
