#include "ai/chat/AIContextTransferError.h"

namespace tavrin {

std::string describe(const AIContextTransferError& error) {
    struct Describe {
        std::string operator()(const AIContextTransferError::FileTooLarge&) const {
            return "文件超过 1 MB，未读取；请选择更小的纯文本文件。";
        }
        std::string operator()(const AIContextTransferError::UnsupportedFileType&) const {
            return "首批只支持 TXT、Markdown、CSV、JSON、LOG、YAML 和 XML 纯文本文件。";
        }
        std::string operator()(const AIContextTransferError::NotARegularFile&) const {
            return "只能发送普通文件，文件夹和特殊文件不能作为上下文。";
        }
        std::string operator()(const AIContextTransferError::UnreadableText&) const {
            return "无法把这个文件读成 UTF-8 文本。";
        }
    };
    return std::visit(Describe{}, error.value);
}

}  // namespace tavrin
