/*
 * Maps each reason the workspace could not open something to a fixed Chinese sentence.
 */
#include "platform/workspace/WorkspaceError.h"

namespace tavrin::platform {

std::string describe(WorkspaceError error) {
    switch (error) {
        case WorkspaceError::invalidTarget: return "这个地址无法在桌面上打开。";
        case WorkspaceError::openerUnavailable: return "找不到桌面的打开程序（gio 或 xdg-open）。";
        case WorkspaceError::refused: return "桌面没有可以打开它的应用。";
        case WorkspaceError::launchFailed: return "无法启动这个应用。";
        case WorkspaceError::programMissing: return "找不到这个应用的程序，它可能已被卸载。";
        case WorkspaceError::targetMissing: return "它已经不在原处，可能已被移动或删除。";
    }
    // Only for a value outside the enumerators; without a default label, compilers can warn about
    // an enumerator left unhandled.
    return "无法打开。";
}

}  // namespace tavrin::platform
