#pragma once
// Why the user defaults file could not be loaded or saved.

#include "core/files/FileError.h"

#include <string>

namespace tavrin::platform {

struct PreferencesError {
    enum class Kind {
        unreadable,   // the file exists but could not be read; it is left alone and not saved over
        corrupt,      // not a JSON object; the file was kept aside as "<name>.broken"
        tooLarge,     // larger than the limit (JsonFilePreferences::kMaxFileBytes); kept aside the same way
        writeFailed,  // a change could not be written; it is kept in memory only
    };
    Kind kind = Kind::unreadable;
    FileError file = FileError::ioFailure;  // the underlying file failure, where there is one

    bool operator==(const PreferencesError&) const = default;
};

// The user-facing simplified-Chinese description, localised when shown.
std::string describe(const PreferencesError& error);

}  // namespace tavrin::platform
