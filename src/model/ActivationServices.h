#pragma once
// What the search model needs of the desktop to carry out a chosen row and
// its actions: the workspace (open, reveal, open with an application, start
// an application), the desktop's settings panels, the clipboard, the file chooser and the user's home
// folder (typed paths under "~").
// The composition root fills it with the Linux implementations; tests with
// fakes. Every member must be set.

#include "core/async/Executor.h"
#include "core/results/SearchResultItem.h"
#include "platform/files/FileTypeDescriber.h"
#include "platform/workspace/FileChooser.h"
#include "platform/workspace/Pasteboard.h"
#include "platform/workspace/SettingsPanes.h"
#include "platform/workspace/Workspace.h"

#include <filesystem>
#include <memory>

namespace tavrin {

struct ActivationServices {
    std::unique_ptr<platform::Workspace> workspace;
    std::unique_ptr<platform::Pasteboard> pasteboard;
    std::unique_ptr<platform::FileChooser> fileChooser;
    // The desktop's settings panels; the settings-pane catalog reads the
    // same object.
    std::shared_ptr<platform::SettingsPanes> settingsPanes;
    std::filesystem::path homeDirectory;
    // Where files offered as AI context are read, off the main thread.
    Executor* fileReadExecutor = nullptr;
    // The desktop's words for a file's type in the details card; without
    // it the card names the extension.
    std::shared_ptr<const platform::FileTypeDescriber> fileTypes;

    bool isComplete() const {
        return workspace && pasteboard && fileChooser && settingsPanes && !homeDirectory.empty() &&
               fileReadExecutor;
    }
};

}  // namespace tavrin
