#pragma once
// Why a file cannot become AI context. `describe` gives the user-facing
// simplified-Chinese text, localised when shown.

#include <cstdint>
#include <string>
#include <variant>

namespace tavrin {

struct AIContextTransferError {
    struct FileTooLarge {
        std::uintmax_t size = 0;
        bool operator==(const FileTooLarge&) const = default;
    };
    struct UnsupportedFileType {
        bool operator==(const UnsupportedFileType&) const = default;
    };
    struct NotARegularFile {
        bool operator==(const NotARegularFile&) const = default;
    };
    struct UnreadableText {
        bool operator==(const UnreadableText&) const = default;
    };

    std::variant<FileTooLarge, UnsupportedFileType, NotARegularFile, UnreadableText> value;

    bool operator==(const AIContextTransferError&) const = default;
};

std::string describe(const AIContextTransferError& error);

}  // namespace tavrin
