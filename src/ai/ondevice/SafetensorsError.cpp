/*
 * Builds refusals about a weights file and turns them into sentences for the user. `of` shortens
 * the tensor name and makes it valid UTF-8 as the error is built, so `describe` can splice it in
 * unchanged.
 */
#include "ai/ondevice/SafetensorsError.h"

#include "core/text/Utf8.h"

namespace tavrin {

namespace {

constexpr std::size_t longestShownName = 120;

}  // namespace

SafetensorsError SafetensorsError::of(Kind kind, std::string_view tensor) {
    // The cut comes before the conversion, so a huge name costs no more than a short one.
    std::string name = lossyUtf8(tensor.substr(0, longestShownName));
    // A cut inside a character leaves one replacement character at the end.
    return {kind, std::move(name)};
}

std::string describe(const SafetensorsError& error) {
    using Kind = SafetensorsError::Kind;
    switch (error.kind) {
    case Kind::unreadable:
        return "无法读取本机模型的权重文件。";
    case Kind::invalidHeaderSize:
        return "本机模型权重文件的文件头长度无效。";
    case Kind::invalidHeader:
        return "本机模型权重文件的文件头不是有效的张量目录。";
    case Kind::invalidEntry:
        return "本机模型权重文件的张量描述无效：" + error.tensor + "。";
    case Kind::unsupportedType:
        return "本机模型权重文件含有不支持的数据类型：" + error.tensor + "。";
    case Kind::outOfBounds:
        return "本机模型权重文件的张量超出数据范围：" + error.tensor + "。";
    case Kind::shapeMismatch:
        return "本机模型权重文件的张量形状与数据长度不符：" + error.tensor + "。";
    case Kind::overlap:
        return "本机模型权重文件的张量数据相互重叠：" + error.tensor + "。";
    case Kind::missingTensor:
        return "本机模型权重文件缺少张量：" + error.tensor + "。";
    case Kind::unexpectedShape:
        return "本机模型权重文件的张量形状与模型配置不符：" + error.tensor + "。";
    }
    // Reached only if `kind` holds a value outside the enumeration, since each enumerator returns
    // above.
    return {};
}

}  // namespace tavrin
