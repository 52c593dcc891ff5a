#pragma once
// A modal "open" dialog that lets the user pick one existing file (or
// folder, when the request allows it). The
// request says what may be picked; the answer arrives once, on the main
// thread: the chosen file's path (bytes, not necessarily UTF-8), or nothing
// when the user cancelled. Main thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::platform {

struct FileChooserRequest {
    // The button that confirms the choice, and the sentence above the list
    // (both already localised).
    std::string buttonTitle;
    std::string message;
    // Where the dialog starts; empty for the home folder.
    std::filesystem::path startFolder;
    // Lower-case extensions that may be chosen; empty allows any file.
    std::vector<std::string> allowedExtensions;
    // Only desktop entries of applications may be chosen.
    bool applicationsOnly = false;
    // A folder may be chosen as well as a file.
    bool allowsFolders = false;

    bool operator==(const FileChooserRequest&) const = default;
};

class FileChooser {
public:
    using Completion = std::function<void(std::optional<std::filesystem::path> chosen)>;

    virtual ~FileChooser() = default;

    virtual void chooseFile(const FileChooserRequest& request, Completion completion) = 0;
};

}  // namespace tavrin::platform
