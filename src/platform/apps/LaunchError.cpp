/*
 * Maps each error through a switch without a default, so compilers can warn about a forgotten
 * enumerator.
 */
#include "platform/apps/LaunchError.h"

namespace tavrin::platform {

std::string describe(LaunchError error) {
    switch (error) {
        case LaunchError::notFound: return "找不到这个应用的程序文件。";
        case LaunchError::invalidCommand: return "应用的启动命令无效。";
        case LaunchError::spawnFailed: return "无法启动这个应用。";
        case LaunchError::unreadableEntry: return "无法读取这个应用的桌面项。";
        case LaunchError::badExec: return "这个应用的启动命令不安全或无效，已拒绝启动。";
    }
    // Reached only by a value outside the enumerators.
    return "无法启动这个应用。";
}

}  // namespace tavrin::platform
