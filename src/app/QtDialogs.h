#pragma once
// The small modal dialogs the search model asks for, drawn by Qt: the open
// dialog (an application to open a file with, a file to hand to the AI, a
// file or folder to diagnose), the save dialog of the diagnostic report and
// the one-line text prompt of the alias editor. Each opens window-modal without blocking the event loop and
// answers once through its completion. The save dialog is the desktop's own
// where Qt's platform theme offers one (the XDG desktop portal's, or
// GTK's), else Qt's. Main thread only.

#include "platform/workspace/FileChooser.h"
#include "platform/workspace/SaveFileChooser.h"
#include "platform/workspace/TextPrompt.h"

namespace tavrin {

// A request that allows folders gets Qt's own dialog, where "Open" on a
// selected folder chooses it (a double click still enters it); the
// desktop's dialogs choose files or folders, never either.
class QtFileChooser final : public platform::FileChooser {
public:
    void chooseFile(const platform::FileChooserRequest& request, Completion completion) override;
};

class QtSaveFileChooser final : public platform::SaveFileChooser {
public:
    void chooseSaveFile(const platform::SaveFileRequest& request, Completion completion) override;
};

class QtTextPrompt final : public platform::TextPrompt {
public:
    void prompt(const platform::TextPromptRequest& request, Completion completion) override;
};

}  // namespace tavrin
