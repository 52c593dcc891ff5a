/*
 * Reads a bookmark file on the background executor and turns its bytes into a validated snapshot
 * with a fingerprint. The two coroutines take the caller's cancellation token, hop, and run the
 * blocking bodies. prepareFileNow builds a new source from a chosen file, and prepareSourceNow
 * finds a stored source's file again through its reference; both end in prepareSnapshot. The first
 * failing step ends the work and its error is returned.
 */
#include "sources/bookmarks/BrowserBookmarkFileAccess.h"

#include "core/async/CurrentTask.h"
#include "core/async/Hop.h"
#include "platform/files/FileBookmark.h"
#include "sources/bookmarks/BookmarkFileReading.h"
#include "sources/bookmarks/BookmarkFormatRecognition.h"
#include "sources/bookmarks/ChromiumBookmarkParser.h"
#include "sources/bookmarks/NetscapeBookmarkParser.h"
#include "sources/bookmarks/SafariBookmarkParser.h"
#include "sources/bookmarks/SnapshotValidation.h"

namespace tavrin {

namespace {

// Stops access on every way out when it was started.
class ScopedAccess {
public:
    // The initialisers run in the order the members are declared, so started_ has to stay last.
    ScopedAccess(BrowserBookmarkScopeAccessing& scope, const Url& url)
        : scope_(scope), url_(url), started_(scope.startAccessing(url)) {}
    ~ScopedAccess() {
        // A start that was refused must not be paired with a stop, so the result of startAccessing
        // decides.
        if (started_) scope_.stopAccessing(url_);
    }
    // A copy would stop the same access a second time.
    ScopedAccess(const ScopedAccess&) = delete;
    ScopedAccess& operator=(const ScopedAccess&) = delete;

private:
    BrowserBookmarkScopeAccessing& scope_;
    Url url_;
    bool started_;
};

// source.id goes to each parser along with the bytes, so the source must have its final id before
// parsing.
BrowserBookmarkParsing parse(std::span<const std::uint8_t> bytes, const BrowserBookmarkSource& source,
                             const CancellationToken& cancellation) {
    switch (source.format) {
    case BrowserBookmarkSourceFormat::chromium: return parseChromiumJSON(bytes, source.id, cancellation);
    case BrowserBookmarkSourceFormat::safari: return parseSafariPlist(bytes, source.id, cancellation);
    case BrowserBookmarkSourceFormat::netscapeHTML: return parseNetscapeHTML(bytes, source.id, cancellation);
    }
    // Reached only when the format holds a value outside the enum.
    return std::unexpected(BrowserBookmarkImportError::unsupportedFormat);
}

}  // namespace

std::expected<Bytes, std::monostate> BrowserBookmarkSystemScope::makeBookmarkData(const Url& fileURL) {
    // A reference is made from a file path, so other kinds of URL are refused before path() is
    // used.
    if (!fileURL.isFileURL()) return std::unexpected(std::monostate{});
    auto bookmark = platform::makeFileBookmark(fileURL.path());
    if (!bookmark) return std::unexpected(std::monostate{});
    return std::move(*bookmark);
}

std::expected<BrowserBookmarkResolvedScope, std::monostate> BrowserBookmarkSystemScope::resolveBookmarkData(
    const Bytes& data) {
    auto resolved = platform::resolveFileBookmark(data);
    if (!resolved) return std::unexpected(std::monostate{});
    // A stale reference is still a successful result here; prepareSourceNow is the one that turns
    // it into an error.
    return BrowserBookmarkResolvedScope{Url::fromFilePath(resolved->path), resolved->isStale};
}

BrowserBookmarkPrepared prepareSnapshot(std::span<const std::uint8_t> bytes, const BrowserBookmarkSource& source,
                                        const CancellationToken& cancellation) {
    BrowserBookmarkParsing parsed = parse(bytes, source, cancellation);
    if (!parsed) return std::unexpected(parsed.error());
    BrowserBookmarkSnapshot snapshot{.schemaVersion = 1,
                                     .source = source,
                                     .bookmarks = std::move(parsed->bookmarks),
                                     .skippedUnsafeURLs = parsed->skippedUnsafeURLs,
                                     .skippedDuplicates = parsed->skippedDuplicates};
    // Validation sees the complete snapshot, source included, so names and identity are in place
    // before it runs.
    if (auto valid = validateSnapshot(snapshot, source.id); !valid) return std::unexpected(valid.error());
    // Last look at the token, so a cancellation during validation does not come back as a finished
    // import.
    if (cancellation.isCancelled()) return std::unexpected(BrowserBookmarkCancelled{});
    // The hash covers the same bytes that were parsed, so equal fingerprints mean the file content
    // did not change between two reads.
    return BrowserBookmarkPreparation{std::move(snapshot), sha256(bytes)};
}

BrowserBookmarkPrepared BrowserBookmarkFileAccess::prepareFileNow(const Url& fileURL, const Uuid& id,
                                                                  std::string browserName, std::string profileName,
                                                                  std::optional<BrowserBookmarkSourceFormat> format,
                                                                  const CancellationToken& cancellation) {
    if (cancellation.isCancelled()) return std::unexpected(BrowserBookmarkCancelled{});
    if (!fileURL.isFileURL()) return std::unexpected(BrowserBookmarkAccessError::authorization);
    // Access is held until the function returns, covering both the read and the making of the
    // reference.
    ScopedAccess access(scope_, fileURL);
    // A new source has no earlier identity to compare with, hence nullopt; the identity found by
    // this read is stored below.
    auto contents = readBookmarkFile(fileURL, std::nullopt, cancellation);
    if (!contents) return std::unexpected(contents.error());
    // A format given by the caller is taken as it is, and the browser name is then kept even for
    // Safari.
    if (!format) {
        format = recognizeBookmarkFileFormat(contents->bytes);
        if (!format) return std::unexpected(BrowserBookmarkImportError::unrecognizedFormat);
        // Only Safari writes its bookmarks as a property list.
        if (*format == BrowserBookmarkSourceFormat::safari) browserName = "Safari";
    }
    // Made only after the file was read and its format settled, so a file refused earlier gets no
    // reference.
    auto authorization = scope_.makeBookmarkData(fileURL);
    if (!authorization) return std::unexpected(BrowserBookmarkAccessError::authorization);
    const BrowserBookmarkSource source{.id = id,
                                       .browserName = std::move(browserName),
                                       .profileName = std::move(profileName),
                                       .authorizationData = std::move(*authorization),
                                       .fileIdentity = contents->identity,
                                       .format = *format,
                                       .readingEnabled = true};
    return prepareSnapshot(contents->bytes, source, cancellation);
}

BrowserBookmarkPrepared BrowserBookmarkFileAccess::prepareSourceNow(const BrowserBookmarkSource& source,
                                                                    const CancellationToken& cancellation) {
    // Checked here as well as in prepareSource, because callers already off the main thread come
    // in directly.
    if (!source.readingEnabled) return std::unexpected(BrowserBookmarkAccessError::stopped);
    if (cancellation.isCancelled()) return std::unexpected(BrowserBookmarkCancelled{});
    auto resolved = scope_.resolveBookmarkData(source.authorizationData);
    if (!resolved) return std::unexpected(BrowserBookmarkAccessError::authorization);
    // Must precede the read, since the path now leads to another file than the one the user chose.
    if (resolved->isStale) return std::unexpected(BrowserBookmarkAccessError::stale);
    if (!resolved->fileURL.isFileURL()) return std::unexpected(BrowserBookmarkAccessError::authorization);
    ScopedAccess access(scope_, resolved->fileURL);
    // Passing the stored identity makes the read refuse a file that has since been replaced at the
    // same path.
    auto contents = readBookmarkFile(resolved->fileURL, source.fileIdentity, cancellation);
    if (!contents) return std::unexpected(contents.error());
    return prepareSnapshot(contents->bytes, source, cancellation);
}

Task<BrowserBookmarkPrepared> BrowserBookmarkFileAccess::prepareFile(Url fileURL, Uuid id, std::string browserName,
                                                                     std::string profileName,
                                                                     std::optional<BrowserBookmarkSourceFormat> format) {
    // The token is fetched before the hop and passed on explicitly, since the blocking body is an
    // ordinary function that cannot await it.
    const CancellationToken token = co_await currentToken();
    co_await hop(background_);
    co_return prepareFileNow(fileURL, id, std::move(browserName), std::move(profileName), format, token);
}

Task<BrowserBookmarkPrepared> BrowserBookmarkFileAccess::prepareSource(BrowserBookmarkSource source) {
    // A paused source is answered at once, without a hop. The source is taken by value so that it
    // lives in the coroutine across the suspension.
    if (!source.readingEnabled) co_return std::unexpected(BrowserBookmarkAccessError::stopped);
    const CancellationToken token = co_await currentToken();
    co_await hop(background_);
    co_return prepareSourceNow(source, token);
}

}  // namespace tavrin
