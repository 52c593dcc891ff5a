/*
 * Picks the sentence for a refused edit. The limits 80, 10000, 20 and 500 are written out in the
 * text, so they must change together with the constants in SnippetStore.
 */
#include "sources/commands/SnippetStoreError.h"

namespace tavrin {

std::string describe(SnippetStoreError error) {
    switch (error) {
    case SnippetStoreError::missingTitle: return "请输入片段标题。";
    case SnippetStoreError::titleTooLong: return "片段标题不能超过 80 个字符。";
    case SnippetStoreError::missingBody: return "请输入片段正文。";
    case SnippetStoreError::bodyTooLong: return "片段正文不能超过 10000 个字符。";
    case SnippetStoreError::aliasTooLong: return "每个片段别名不能超过 80 个字符。";
    case SnippetStoreError::tooManyAliases: return "每个片段最多保存 20 个名称或别名。";
    case SnippetStoreError::tooManySnippets: return "片段数量已达到 500 条上限。";
    case SnippetStoreError::duplicateAlias: return "这个片段名称或别名已经被占用。";
    case SnippetStoreError::notFound: return "这个文本片段已经不存在。";
    }
    // Reached only for a value that is no enumerator.
    return {};
}

}  // namespace tavrin
