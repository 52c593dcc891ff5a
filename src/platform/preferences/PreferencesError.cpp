/*
 * Turns a preferences failure into one Chinese sentence for the user, working in the text of the
 * underlying file error only for the unreadable and write-failed kinds.
 */
#include "platform/preferences/PreferencesError.h"

namespace tavrin::platform {

std::string describe(const PreferencesError& error) {
    switch (error.kind) {
        case PreferencesError::Kind::unreadable:
            return "无法读取偏好设置文件（" + describe(error.file) + "）；本次运行的更改不会保存。";
        case PreferencesError::Kind::corrupt:
            return "偏好设置文件已损坏，已另存为 .broken 副本并恢复默认设置。";
        case PreferencesError::Kind::tooLarge:
            return "偏好设置文件超过 8 MiB，无法读取，已另存为 .broken 副本并恢复默认设置。";
        case PreferencesError::Kind::writeFailed:
            return "无法保存偏好设置（" + describe(error.file) + "）。";
    }
    // Reached only when `kind` holds none of the enumerators.
    return "无法保存偏好设置。";
}

}  // namespace tavrin::platform
