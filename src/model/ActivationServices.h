#pragma once
// What the search model needs of the desktop to carry out a chosen row and
// its actions: the workspace (open, reveal, open with an application, start
// an application), the clipboard, the file chooser, the user's home folder
// (typed paths under "~") and the re-resolution of a standard-folder query.
// The composition root fills it with the Linux implementations; tests with
// fakes. Every member must be set.

#include "core/async/Executor.h"
#include "core/results/SearchResultItem.h"
#include "platform/workspace/FileChooser.h"
#include "platform/workspace/Pasteboard.h"
#include "platform/workspace/Workspace.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace tavrin {

struct ActivationServices {
    // Resolves `query` again to the standard-folder row it names, within the
    // current search scope; answers only when the resolution's plan passes
    // validation without confirmation. Nothing otherwise.
    using StandardDirectoryResolver = std::function<std::optional<SearchResultItem>(std::string_view query)>;

    std::unique_ptr<platform::Workspace> workspace;
    std::unique_ptr<platform::Pasteboard> pasteboard;
    std::unique_ptr<platform::FileChooser> fileChooser;
    StandardDirectoryResolver resolveStandardDirectory;
    std::filesystem::path homeDirectory;
    // Where files offered as AI context are read, off the main thread.
    Executor* fileReadExecutor = nullptr;

    bool isComplete() const {
        return workspace && pasteboard && fileChooser && resolveStandardDirectory && !homeDirectory.empty() &&
               fileReadExecutor;
    }
};

}  // namespace tavrin
