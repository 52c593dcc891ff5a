#include "ai/chat/AIContextExtraction.h"

#include "core/text/Graphemes.h"
#include "core/text/Utf8.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tavrin {

namespace {

std::string lowerASCII(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

std::string extensionOf(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    return extension.empty() ? std::string() : lowerASCII(extension.substr(1));
}

}  // namespace

bool AIContextExtraction::isSupportedExtension(std::string_view extension) {
    const std::string lowered = lowerASCII(std::string(extension));
    return std::find(supportedExtensions.begin(), supportedExtensions.end(), lowered) != supportedExtensions.end();
}

AIContextExtraction AIContextExtraction::fromText(std::string source, std::string_view text) {
    const auto clusters = graphemeClusters(text);
    AIContextExtraction extraction;
    extraction.source = std::move(source);
    extraction.originalCharacterCount = clusters.size();
    extraction.isTruncated = clusters.size() > maximumCharacterCount;
    if (extraction.isTruncated) {
        const auto& last = clusters[maximumCharacterCount - 1];
        extraction.content.assign(text.data(), static_cast<std::size_t>(last.data() + last.size() - text.data()));
    } else {
        extraction.content.assign(text);
    }
    return extraction;
}

std::expected<AIContextExtraction, AIContextTransferError> AIContextExtraction::fromFile(const Url& fileURL) {
    using Error = AIContextTransferError;
    if (!fileURL.isFileURL()) return std::unexpected(Error{Error::UnsupportedFileType{}});
    const std::filesystem::path path(fileURL.path());
    if (!isSupportedExtension(extensionOf(path))) return std::unexpected(Error{Error::UnsupportedFileType{}});
    std::error_code failure;
    // The link's target is what would be read, so it is the one checked.
    if (!std::filesystem::is_regular_file(path, failure)) return std::unexpected(Error{Error::NotARegularFile{}});
    const auto size = std::filesystem::file_size(path, failure);
    if (failure) return std::unexpected(Error{Error::UnreadableText{}});
    if (size > maximumFileSize) return std::unexpected(Error{Error::FileTooLarge{size}});

    std::ifstream stream(path, std::ios::binary);
    if (!stream) return std::unexpected(Error{Error::UnreadableText{}});
    // Reads one byte past the limit so a file that grew meanwhile is caught.
    std::string bytes;
    bytes.resize(maximumFileSize + 1);
    stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(stream.gcount()));
    if (bytes.size() > maximumFileSize) return std::unexpected(Error{Error::FileTooLarge{bytes.size()}});
    if (!isValidUtf8(bytes) || bytes.find('\0') != std::string::npos) {
        return std::unexpected(Error{Error::UnreadableText{}});
    }
    return fromText(lossyUtf8(path.filename().string()), bytes);
}

}  // namespace tavrin
