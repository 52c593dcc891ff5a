/*
 * Gives each decoding error two texts: its enumerator name and a Chinese sentence for the user.
 * Both functions return views of string literals, so the results stay valid for the whole run.
 */
#include "core/config/HotKeyDecodingError.h"

namespace tavrin {

std::string_view toString(HotKeyDecodingError error) {
    switch (error) {
    case HotKeyDecodingError::invalidJson: return "invalidJson";
    case HotKeyDecodingError::notAnObject: return "notAnObject";
    case HotKeyDecodingError::missingMember: return "missingMember";
    case HotKeyDecodingError::wrongType: return "wrongType";
    case HotKeyDecodingError::outOfRange: return "outOfRange";
    }
    // Reached only by a value outside the enumerators. With no default label, compilers can warn
    // when a new enumerator lacks a case.
    return "invalidJson";
}

std::string_view describe(HotKeyDecodingError error) {
    switch (error) {
    case HotKeyDecodingError::invalidJson: return "保存的快捷键不是有效的 JSON。";
    case HotKeyDecodingError::notAnObject: return "保存的快捷键格式不正确。";
    case HotKeyDecodingError::missingMember: return "保存的快捷键缺少必需的项目。";
    case HotKeyDecodingError::wrongType: return "保存的快捷键中有类型不正确的项目。";
    case HotKeyDecodingError::outOfRange: return "保存的快捷键中有超出范围的数值。";
    }
    return "保存的快捷键格式不正确。";
}

}  // namespace tavrin
