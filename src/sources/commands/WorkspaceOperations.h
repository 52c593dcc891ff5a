#pragma once
// The four hand-overs to the desktop that rows and actions use. None of
// them reports a failure to the caller beyond its answer; callers check
// what they need first (that a path still exists, for instance).
//
//   revealInFinder          a folder is opened in the file manager; anything
//                           else is shown selected in its folder (or, without
//                           a file manager that can, its folder is opened).
//                           The item itself is never handed to an opener, so
//                           a script or desktop entry is never run.
//   openSystemSettingsPane  a "lomantis-settings:" pane URL opens the pane's
//                           panel through the allow-list; when that fails the
//                           desktop's settings application opens instead.
//                           Any other URL does nothing.
//   openFile                a file with the application of a desktop entry.
//   openSpotlightSettings   the desktop's search settings (file indexing).
//
// Main thread; each blocks only until the request is handed over.

#include "core/url/Url.h"
#include "platform/workspace/SettingsPanes.h"
#include "platform/workspace/Workspace.h"

#include <string>

namespace tavrin {

bool revealInFinder(platform::Workspace& workspace, const Url& fileURL);
bool openSystemSettingsPane(platform::SettingsPanes& panes, const Url& url);
bool openFile(platform::Workspace& workspace, const Url& fileURL, const std::string& applicationPath);
bool openSpotlightSettings(platform::SettingsPanes& panes);

}  // namespace tavrin
