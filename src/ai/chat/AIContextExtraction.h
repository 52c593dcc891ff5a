#pragma once
// Text prepared to be sent to the AI conversation: selected text or the
// text of a file, bounded so that the question made from it fits one chat
// message (see AIContextAction.h).
//
// `fromSelectedText` trims white space and line breaks; nothing left gives
// `emptyText`.
//
// `fromFile` accepts only a file URL with one of the supported extensions
// (compared in lower case) that names a regular file (links are followed)
// of 1 to 1000000 bytes. It checks the file, opens it, reads at most one
// byte past the limit and compares the open descriptor's identity (device
// and inode) and type with the first check, so a file swapped meanwhile is
// refused. The bytes are decoded as the content search reads text files
// (decodeText, core/text/TextEncoding.h): UTF-8, UTF-16 with or without a
// byte-order mark, or the encoding the bytes most plausibly are in (Latin,
// Cyrillic, Chinese, Japanese, ...). Bytes whose encoding cannot be told,
// binary bytes, an empty file and text holding NUL or other control
// characters (tab, line breaks and form feed aside) are `unreadableText`:
// refused rather than sent as gibberish.
//
// Characters are user-perceived characters. Blocks on the disk: call
// `fromFile` off the main thread. Any thread.

#include "ai/chat/AIContextSource.h"
#include "ai/chat/AIContextTransferError.h"
#include "core/url/Url.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tavrin {

struct AIContextExtraction {
    static constexpr std::uint64_t maximumFileSize = 1'000'000;
    static constexpr std::array<std::string_view, 9> supportedExtensions{"txt",  "md",  "markdown", "csv", "json",
                                                                         "log",  "yaml", "yml",     "xml"};

    AIContextSource source;
    std::string content;
    std::size_t originalCharacterCount = 0;
    bool isTruncated = false;  // `content` is the first part of the text

    static std::expected<AIContextExtraction, AIContextTransferError> fromSelectedText(std::string_view text);
    static std::expected<AIContextExtraction, AIContextTransferError> fromFile(const Url& fileURL);
    // `text` as it is, cut to what fits the question's message.
    static AIContextExtraction fromText(AIContextSource source, std::string_view text);
    // The lower-cased extension is one of the supported ones.
    static bool isSupportedExtension(std::string_view extension);
    // Decodes file bytes as described above; nothing when none fits.
    static std::optional<std::string> decodeText(std::string_view bytes);

    // "将发送全部 N 个字符", or "将发送前 N 个字符；原内容共 M 个字符".
    std::string sendScopeText() const;

    bool operator==(const AIContextExtraction&) const = default;
};

}  // namespace tavrin
