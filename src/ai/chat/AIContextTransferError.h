/*
 * Carries the reason a text was refused as one of five alternatives, compared by value, from the
 * extraction to the place that shows it.
 */
#pragma once
// Why text cannot become AI context. `describe` gives the user-facing
// simplified-Chinese text, localised when shown.

#include <cstdint>
#include <string>
#include <variant>

namespace tavrin {

// Only FileTooLarge holds data, the limit its sentence quotes; the others are empty tags whose
// type is the whole message.
struct AIContextTransferError {
    struct FileTooLarge {
        std::uint64_t limit = 1'000'000;  // bytes
        bool operator==(const FileTooLarge&) const = default;
    };
    struct EmptyText {
        bool operator==(const EmptyText&) const = default;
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

    // A default-made error holds the first alternative, FileTooLarge, so set the value explicitly.
    std::variant<FileTooLarge, EmptyText, UnsupportedFileType, NotARegularFile, UnreadableText> value;

    bool operator==(const AIContextTransferError&) const = default;
};

std::string describe(const AIContextTransferError& error);

}  // namespace tavrin
