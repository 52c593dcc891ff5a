/*
 * Maps each error kind to its user-facing text; two kinds take theirs from data carried in the
 * error.
 */
#include "sources/apps/ApplicationPurposeError.h"

namespace tavrin {

std::string describe(const ApplicationPurposeError& error) {
    using Kind = ApplicationPurposeError::Kind;
    switch (error.kind) {
        case Kind::invalidConfiguration: return error.message;
        case Kind::invalidResponse: return "模型服务返回了无法识别的响应。";
        case Kind::responseTooLarge: return "模型服务返回的内容过长。";
        case Kind::malformedJSON: return "模型服务返回的内容不是有效的 JSON。";
        // A file failure without details falls back to a general sentence.
        case Kind::fileFailure: return error.fileError ? platform::describe(*error.fileError) : "无法保存本机用途。";
    }
    return "模型服务返回了无法识别的响应。";
}

}  // namespace tavrin
