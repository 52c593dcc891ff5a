#pragma once
// Turning a browser's bookmark file into a parsed, validated import that is
// not stored yet (BrowserBookmarkPreparation), and owning the remembered
// reference that lets the program read the same file again.
//
//   prepareFile    a file just chosen or discovered: made into a new source
//                  (the given id and names, a new reference, the identity
//                  of the file actually read, reading enabled). Without a
//                  format, the format is recognised from the content
//                  (recognizeBookmarkFileFormat; `unrecognizedFormat` when
//                  it is none), and a Safari property list is named
//                  "Safari" whatever browser name was given;
//   prepareSource  a stored source read again for a refresh or to confirm a
//                  preview: `stopped` while its reading is paused; the
//                  reference is resolved (`authorization` when it cannot be,
//                  `stale` when another file stands at its path now) and the
//                  file must still have the stored identity (`changed`).
//
// Both run their blocking work off the caller's executor and come back to
// it; both observe the calling task's cancellation. Nothing is written
// anywhere; a failure leaves nothing behind.

#include "core/async/Task.h"
#include "core/base/Uuid.h"
#include "core/url/Url.h"
#include "sources/bookmarks/BrowserBookmarkFailure.h"
#include "sources/bookmarks/BrowserBookmarkPreparation.h"
#include "sources/bookmarks/BrowserBookmarkSource.h"

#include <expected>
#include <optional>
#include <span>
#include <string>

namespace tavrin {

using BrowserBookmarkPrepared = std::expected<BrowserBookmarkPreparation, BrowserBookmarkFailure>;

class BrowserBookmarkAccessing {
public:
    virtual ~BrowserBookmarkAccessing() = default;
    virtual Task<BrowserBookmarkPrepared> prepareFile(Url fileURL, Uuid id, std::string browserName,
                                                      std::string profileName,
                                                      std::optional<BrowserBookmarkSourceFormat> format) = 0;
    virtual Task<BrowserBookmarkPrepared> prepareSource(BrowserBookmarkSource source) = 0;
};

// Parse by the source's format, validate against the source, fingerprint
// the bytes. Pure apart from observing `cancellation`.
BrowserBookmarkPrepared prepareSnapshot(std::span<const std::uint8_t> bytes, const BrowserBookmarkSource& source,
                                        const CancellationToken& cancellation = {});

}  // namespace tavrin
