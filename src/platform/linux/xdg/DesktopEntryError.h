#pragma once
// Why a desktop entry was left out of the application list or could not be
// launched. `describe` gives the user-facing simplified-Chinese text,
// localised when shown.

#include <cstddef>
#include <string>

namespace tavrin::platform {

struct DesktopEntryError {
    enum class Kind {
        unreadable,          // the file could not be read
        notUtf8,             // the entry group is not valid UTF-8
        missingGroup,        // the first group is not "[Desktop Entry]"
        malformedLine,       // a line that is neither a key, a group nor a comment
        duplicateGroup,      // a group name used twice
        missingKey,          // Type, Name or Exec is missing
        notAnApplication,    // Type is not "Application"
        refusedExec,         // the Exec line is one the launcher refuses to run (ExecCommandLine.h)
    };

    Kind kind = Kind::malformedLine;
    std::size_t line = 0;  // 1-based line at fault, 0 when not about one line

    bool operator==(const DesktopEntryError&) const = default;
};

std::string describe(const DesktopEntryError& error);

}  // namespace tavrin::platform
