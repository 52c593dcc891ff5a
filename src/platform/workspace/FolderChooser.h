#pragma once
// A modal "choose folders" dialog: folders only (no files), several at once,
// and no button that makes a new folder. The answer arrives once, on the main
// thread: the chosen folders' paths in the dialog's order (bytes, not
// necessarily UTF-8), or nothing when the user cancelled. Main thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::platform {

struct FolderChooserRequest {
    // The button that confirms the choice, and the sentence above the list
    // (both already localised).
    std::string buttonTitle;
    std::string message;
    // Where the dialog starts; empty for the home folder.
    std::filesystem::path startFolder;

    bool operator==(const FolderChooserRequest&) const = default;
};

class FolderChooser {
public:
    using Completion = std::function<void(std::optional<std::vector<std::filesystem::path>> chosen)>;

    virtual ~FolderChooser() = default;

    virtual void chooseFolders(const FolderChooserRequest& request, Completion completion) = 0;
};

}  // namespace tavrin::platform
