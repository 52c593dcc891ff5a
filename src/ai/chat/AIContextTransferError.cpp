/*
 * Gives each reason for refusing a text its own sentence for the user. The variant's active
 * alternative picks the sentence.
 */
#include "ai/chat/AIContextTransferError.h"

namespace tavrin {

std::string describe(const AIContextTransferError& error) {
    // std::visit needs an overload for each alternative, so a new kind of error does not compile
    // until it has a text here.
    struct Describe {
        std::string operator()(const AIContextTransferError::FileTooLarge& tooLarge) const {
            // Integer division drops fractions: a limit of 1000000 bytes reads as 1 MB.
            return "文件超过 " + std::to_string(tooLarge.limit / 1000000) +
                   " MB；为避免意外发送过多内容，请选择更小的文件。";
        }
        std::string operator()(const AIContextTransferError::EmptyText&) const {
            return "没有收到可发送的选中文字。";
        }
        std::string operator()(const AIContextTransferError::UnsupportedFileType&) const {
            return "首批只支持 TXT、Markdown、CSV、JSON、LOG、YAML 和 XML 纯文本文件。";
        }
        std::string operator()(const AIContextTransferError::NotARegularFile&) const {
            return "请选择单个普通文本文件，不能选择文件夹。";
        }
        std::string operator()(const AIContextTransferError::UnreadableText&) const {
            return "无法按受支持的文本编码读取这个文件。";
        }
    };
    return std::visit(Describe{}, error.value);
}

}  // namespace tavrin
