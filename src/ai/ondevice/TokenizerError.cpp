/*
 * Turns a vocabulary refusal into a sentence for the user, naming the token when a required one is
 * missing.
 */
#include "ai/ondevice/TokenizerError.h"

namespace tavrin {

std::string describe(const TokenizerError& error) {
    switch (error.kind) {
    case TokenizerError::Kind::missingSpecialToken:
        return "本机模型分词表缺少必要标记：" + error.token;
    case TokenizerError::Kind::unreadableVocabulary:
        return "无法读取本机模型的中文分词表。";
    }
    return {};
}

}  // namespace tavrin
