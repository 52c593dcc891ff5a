#pragma once
// The desktop's file index where one answers, our crawler everywhere else.
//
// The first run connects to the preferred engine (on the worker, so the
// program's start never waits for the desktop's indexer to be activated);
// a failed connection is tried again after a minute. A run the preferred
// engine fails (its service went away) is run again by the fallback, and
// the preferred engine is connected afresh next time. Hits the failed run
// already handed over stay; the conversion drops repeated paths.
// Thread-safe.

#include "platform/files/FileMetadataIndex.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace tavrin {

class FallbackFileMetadataIndex final : public platform::FileMetadataIndex {
public:
    using Connect = std::function<std::shared_ptr<platform::FileMetadataIndex>()>;  // null: none answers

    FallbackFileMetadataIndex(Connect connectPreferred, std::shared_ptr<platform::FileMetadataIndex> fallback,
                              std::chrono::steady_clock::duration retryAfter = std::chrono::minutes(1))
        : connect_(std::move(connectPreferred)), fallback_(std::move(fallback)), retryAfter_(retryAfter) {}

    std::expected<void, platform::FileMetadataError> run(const platform::FileMetadataQuery& query,
                                                         CancellationToken token, const Gathered& gathered) override {
        if (auto preferred = preferredEngine()) {
            auto outcome = preferred->run(query, token, gathered);
            if (outcome || token.isCancelled()) return outcome;
            forget(preferred);
        }
        return fallback_->run(query, token, gathered);
    }

    // Connects the preferred engine now (as the first run would), so that
    // the first search does not wait for it. Blocks; call it on a worker.
    void prepare() { preferredEngine(); }

private:
    std::shared_ptr<platform::FileMetadataIndex> preferredEngine() {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (!preferred_ && (!tried_ || now - lastAttempt_ >= retryAfter_)) {
            tried_ = true;
            lastAttempt_ = now;
            preferred_ = connect_();
        }
        return preferred_;
    }
    void forget(const std::shared_ptr<platform::FileMetadataIndex>& engine) {
        std::lock_guard lock(mutex_);
        if (preferred_ == engine) preferred_.reset();
        tried_ = false;
    }

    Connect connect_;
    std::shared_ptr<platform::FileMetadataIndex> fallback_;
    std::chrono::steady_clock::duration retryAfter_;
    std::mutex mutex_;
    std::shared_ptr<platform::FileMetadataIndex> preferred_;
    bool tried_ = false;
    std::chrono::steady_clock::time_point lastAttempt_{};
};

}  // namespace tavrin
