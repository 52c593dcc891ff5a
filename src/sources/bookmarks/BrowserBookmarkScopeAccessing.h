#pragma once
// The remembered reference to a chosen bookmark file: opaque bytes made
// from a file URL, resolved back to a file URL with a stale flag, and a
// start and stop of access around each read. On Linux no access has to be
// granted (BrowserBookmarkSystemScope keeps a path with its device and
// inode); tests pass their own. Synchronous; any thread.

#include "core/base/Bytes.h"
#include "core/url/Url.h"

#include <expected>
#include <variant>

namespace tavrin {

struct BrowserBookmarkResolvedScope {
    Url fileURL;
    bool isStale = false;
};

class BrowserBookmarkScopeAccessing {
public:
    virtual ~BrowserBookmarkScopeAccessing() = default;
    // The unit error means only "cannot": callers report it as their own error.
    virtual std::expected<Bytes, std::monostate> makeBookmarkData(const Url& fileURL) = 0;
    virtual std::expected<BrowserBookmarkResolvedScope, std::monostate> resolveBookmarkData(const Bytes& data) = 0;
    // True when access was started and stopAccessing must follow.
    virtual bool startAccessing(const Url& fileURL) = 0;
    virtual void stopAccessing(const Url& fileURL) = 0;
};

// Over platform::FileBookmark. Access needs no start on Linux.
class BrowserBookmarkSystemScope final : public BrowserBookmarkScopeAccessing {
public:
    std::expected<Bytes, std::monostate> makeBookmarkData(const Url& fileURL) override;
    std::expected<BrowserBookmarkResolvedScope, std::monostate> resolveBookmarkData(const Bytes& data) override;
    bool startAccessing(const Url&) override { return false; }
    void stopAccessing(const Url&) override {}
};

}  // namespace tavrin
