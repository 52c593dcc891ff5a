/*
 * Turns the kind of a DesktopEntryError into a fixed simplified-Chinese sentence; the line number
 * plays no part in the text.
 */
#include "platform/linux/xdg/DesktopEntryError.h"

namespace tavrin::platform {

std::string describe(const DesktopEntryError& error) {
    using Kind = DesktopEntryError::Kind;
    switch (error.kind) {
        case Kind::unreadable: return "无法读取应用的桌面项文件。";
        case Kind::notUtf8: return "桌面项文件不是有效的 UTF-8 文本。";
        case Kind::missingGroup: return "桌面项文件缺少 [Desktop Entry] 段。";
        case Kind::malformedLine: return "桌面项文件有无法识别的行。";
        case Kind::duplicateGroup: return "桌面项文件有重复的段。";
        case Kind::missingKey: return "桌面项缺少必需的键（Type、Name 或 Exec）。";
        case Kind::notAnApplication: return "这个桌面项不是应用。";
        case Kind::refusedExec: return "桌面项的启动命令（Exec）无法安全执行，已不列出这个应用。";
    }
    // Reached only by a value outside the enumerators, which gets the same text as malformedLine.
    return "桌面项文件有无法识别的行。";
}

}  // namespace tavrin::platform
