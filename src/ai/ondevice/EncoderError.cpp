/*
 * Turns an encoder error into one sentence for the user, chosen by its kind; a weights error is
 * handed to its own describe overload.
 */
#include "ai/ondevice/EncoderError.h"

#include "core/text/Utf8.h"

namespace tavrin {

std::string describe(const EncoderError& error) {
    switch (error.kind) {
    case EncoderError::Kind::unreadableConfiguration:
        return "本机模型的配置文件无法读取或不受支持。";
    case EncoderError::Kind::unsupportedActivation:
        // The cut counts bytes and may split a character, so lossyUtf8 runs after it.
        return "本机模型使用了不支持的激活函数：" + lossyUtf8(error.detail.substr(0, 40)) + "。";
    case EncoderError::Kind::vocabularyMismatch:
        return "本机模型的分词表与权重不匹配。";
    case EncoderError::Kind::weights:
        return describe(error.weightsError);
    }
    return {};
}

}  // namespace tavrin
