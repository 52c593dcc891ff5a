#pragma once
// The text of a file (or of a selection in another application) prepared to
// be sent to the AI conversation.
//
// `fromFile` accepts only a file URL with one of the supported extensions
// (compared in lower case) that names a regular file of at most
// `maximumFileSize` bytes whose bytes are valid UTF-8 text (no NUL). It
// keeps at most `maximumCharacterCount` user-perceived characters and
// records the original count and whether the text was cut.
//
// Reads the disk: call it off the main thread. Any thread.

#include "ai/chat/AIContextTransferError.h"
#include "core/url/Url.h"

#include <array>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace tavrin {

struct AIContextExtraction {
    static constexpr std::uintmax_t maximumFileSize = 1'000'000;
    static constexpr std::size_t maximumCharacterCount = 20000;
    static constexpr std::array<std::string_view, 9> supportedExtensions{"txt",  "md",  "markdown", "csv", "json",
                                                                         "log",  "yaml", "yml",     "xml"};

    std::string source;  // the file name, or where the selected text came from
    std::string content;
    std::size_t originalCharacterCount = 0;
    bool isTruncated = false;

    static std::expected<AIContextExtraction, AIContextTransferError> fromFile(const Url& fileURL);
    // `text` cut to the character limit.
    static AIContextExtraction fromText(std::string source, std::string_view text);
    // The lower-cased extension is one of the supported ones.
    static bool isSupportedExtension(std::string_view extension);

    bool operator==(const AIContextExtraction&) const = default;
};

}  // namespace tavrin
