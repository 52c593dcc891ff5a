#pragma once
// The program's own folder dialog (Qt's), used where the desktop portal has
// no file chooser: one folder at a time, folders only, the request's button
// title on the confirm button and its sentence as the window title. The
// answer comes on the main thread when the dialog closes. Main thread only;
// needs a QApplication.

#include "platform/workspace/FolderChooser.h"

namespace tavrin {

class QtFolderChooser final : public platform::FolderChooser {
public:
    void chooseFolders(const platform::FolderChooserRequest& request, Completion completion) override;
};

}  // namespace tavrin
