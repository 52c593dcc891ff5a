#pragma once
// A modal "save" dialog: the user picks a folder and a file name for a file
// the program is about to write. The answer arrives once, on the main
// thread: the chosen path (bytes, not necessarily UTF-8), or nothing when
// the user cancelled. Choosing an existing file means the user agreed to
// replace it (the dialog asks). Main thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::platform {

struct SaveFileRequest {
    // The confirming button and the sentence shown with the dialog (both
    // already localised).
    std::string buttonTitle;
    std::string message;
    // The name the field starts with.
    std::string suggestedName;
    // The folder the dialog starts in; empty: the user's home folder.
    std::filesystem::path startFolder;
    // Lower-case extensions that may be saved; the dialog adds the first
    // when the typed name has none.
    std::vector<std::string> allowedExtensions;

    bool operator==(const SaveFileRequest&) const = default;
};

class SaveFileChooser {
public:
    using Completion = std::function<void(std::optional<std::filesystem::path> chosen)>;

    virtual ~SaveFileChooser() = default;

    virtual void chooseSaveFile(const SaveFileRequest& request, Completion completion) = 0;
};

}  // namespace tavrin::platform
