/*
 * Turns an AssistantError into its user-facing text; of the two messages, the size mismatch
 * carries a number, taken from `count`.
 */
#include "ai/ondevice/AssistantError.h"

namespace tavrin {

std::string describe(const AssistantError& error) {
    switch (error.kind) {
    case AssistantError::Kind::unexpectedOutputSize:
        return "本机搜索模型输出维度异常（" + std::to_string(error.count) + "）。";
    case AssistantError::Kind::missingOutput:
        return "本机搜索模型没有返回可用的语义向量。";
    }
    return {};
}

}  // namespace tavrin
