// The library store's import and management operations: discovery, batch
// preview and commit, single-file preview, refresh and confirmation, the
// reload of one source, cancel, pause and resume, revocation, clearing.

#include "sources/bookmarks/BrowserBookmarkLibraryStore.h"

#include "core/async/CurrentTask.h"
#include "core/async/Hop.h"
#include "core/text/WhitespaceTrimming.h"

namespace tavrin {

namespace {

// Counted in bytes, not characters: at three UTF-8 bytes for a common Chinese character, 85 of
// them fit (255 bytes) and 86 do not (258).
constexpr std::size_t maximumLabelBytes = 256;

constexpr const char* kCancelled = "已取消，现有索引没有更新。";
constexpr const char* kNothingDiscovered = "没有在受控位置发现可导入的浏览器书签。";
constexpr const char* kNoPreview = "没有来源完成预览，现有索引没有更新。";
constexpr const char* kFilePreviewed = "已读取所选文件，仅在内存预览；确认后才加密保存。";
constexpr const char* kRefreshPreviewed = "刷新预览已准备好；确认前保留旧索引。";
constexpr const char* kSaved =
    "书签已加密保存，可按标题、域名或文件夹本机搜索，也可用“书签：用途描述”显式提交联网理解；书签数据不会发送。";
constexpr const char* kReloaded = "已重新加载本机加密索引，没有读取浏览器源文件。";
constexpr const char* kReadingEnabled = "已允许手动读取；不会自动刷新。";
constexpr const char* kReadingStopped = "已停止读取，现有索引仍保留；撤销来源可一并清除。";
constexpr const char* kRevoking = "正在撤销来源…";
constexpr const char* kClearing = "正在清理…";
constexpr const char* kRevoked = "该来源的索引和访问授权已清除，浏览器原书签不变。";
constexpr const char* kCleared = "已清除岚衡保存的全部书签索引和授权，浏览器原书签不变。";

// Both parts must agree, so a difference in either one counts as a changed source. The single and
// the batch commit each ask this between reading again and saving, which keeps anything the user
// did not preview out of the vault.
bool samePreparation(const BrowserBookmarkPreparation& a, const BrowserBookmarkPreparation& b) {
    return a.contentFingerprint == b.contentFingerprint && a.snapshot == b.snapshot;
}

}  // namespace

// The names trimmed and checked, then the file prepared off the main thread.
Task<BrowserBookmarkPrepared> BrowserBookmarkLibraryStore::prepareCandidate(Url url, Uuid id, std::string browserName,
                                                                            std::string profileName,
                                                                            std::optional<BrowserBookmarkSourceFormat> format) {
    // Trimmed before the checks, so a browser name of spaces alone is refused as empty. The
    // profile name may be empty; both may be exactly maximumLabelBytes long.
    std::string browser(trimmingWhitespaceAndNewlines(browserName));
    std::string profile(trimmingWhitespaceAndNewlines(profileName));
    if (browser.empty() || browser.size() > maximumLabelBytes || profile.size() > maximumLabelBytes) {
        co_return std::unexpected(BrowserBookmarkAccessError::invalidLabel);
    }
    // Copied into the coroutine frame, so the awaited call does not reach through the store, which
    // may be destroyed while the file is being prepared.
    auto access = services_.access;
    co_return co_await access->prepareFile(std::move(url), id, std::move(browser), std::move(profile), format);
}

// --- Discovery and batch import

bool BrowserBookmarkLibraryStore::discoverSources() {
    // Refused while previews wait for an answer: batchCommitBody looks each preview up by id in
    // discoveredCandidates, and a new discovery replaces that list.
    if (phase.get() != Phase::idle || pending.get() || !batchPreviews.get().empty()) return false;
    startOperation(Phase::reading, [this](std::uint64_t generation) { return discoverBody(generation); });
    return true;
}

// Starts on the main executor, hops to the discovery executor for the search itself and hops back
// before it writes any state. Between the two hops it uses only its local copy of the discovery
// service, not the store.
Task<void> BrowserBookmarkLibraryStore::discoverBody(std::uint64_t generation) {
    // Taken while the store is certainly alive. After every suspension life.expired() is asked
    // first, because isCurrent is itself a member: with the two tests swapped, a destroyed store
    // would be read.
    std::weak_ptr<int> life = life_;
    const BrowserBookmarkDiscovery discovery = services_.discovery;
    co_await hop(services_.discoveryExecutor);
    std::vector<BrowserBookmarkCandidate> found = discovery.discoverCandidates();
    co_await hop(services_.main);
    const CancellationToken token = co_await currentToken();
    if (life.expired() || !isCurrent(generation, token)) co_return;
    // Ticks survive a new discovery only for candidates found again: with A and B ticked and B and
    // C found, only B stays ticked. This has to run before found is moved from below.
    std::set<Uuid> kept;
    for (const auto& candidate : found) {
        if (selectedCandidateIDs.get().contains(candidate.id)) kept.insert(candidate.id);
    }
    discoveredCandidates.set(std::move(found));
    selectedCandidateIDs.set(std::move(kept));
    candidateMessages.set({});
    // Counts the selectable candidates of the list just set; found has been moved from and can no
    // longer be asked.
    const std::size_t count = selectableCandidates().size();
    finishOperation(generation, token,
                    count > 0 ? "已找到 " + std::to_string(count) + " 个可导入来源；尚未读取书签内容。"
                              : std::string(kNothingDiscovered),
                    false);
}

// Ticks or unticks one candidate. Unticking also needs the id to be selectable; repeating a tick
// changes nothing and still returns true.
bool BrowserBookmarkLibraryStore::setSelected(bool ticked, const Uuid& candidateID) {
    if (phase.get() != Phase::idle) return false;
    const auto selectable = selectableCandidates();
    if (std::none_of(selectable.begin(), selectable.end(), [&](const auto& c) { return c.id == candidateID; })) {
        return false;
    }
    selectedCandidateIDs.mutate([&](std::set<Uuid>& ids) {
        if (ticked) {
            ids.insert(candidateID);
        } else {
            ids.erase(candidateID);
        }
    });
    return true;
}

// Replaces the whole selection with the selectable ids, so an id ticked earlier that is no longer
// selectable drops out.
bool BrowserBookmarkLibraryStore::selectAllCandidates() {
    if (phase.get() != Phase::idle) return false;
    std::set<Uuid> ids;
    for (const auto& candidate : selectableCandidates()) ids.insert(candidate.id);
    selectedCandidateIDs.set(std::move(ids));
    return true;
}

bool BrowserBookmarkLibraryStore::deselectAllCandidates() {
    if (phase.get() != Phase::idle) return false;
    selectedCandidateIDs.set({});
    return true;
}

// Needs at least one selected candidate, and no earlier preview still waiting: committing or
// cancelling has to clear that one first. The candidates are captured by value, so ticks changed
// later do not alter the running preview.
bool BrowserBookmarkLibraryStore::previewSelectedCandidates() {
    std::vector<BrowserBookmarkCandidate> candidates = selectedCandidates();
    if (phase.get() != Phase::idle || pending.get() || !batchPreviews.get().empty() || candidates.empty()) return false;
    batchPreviews.set({});
    batchPreparations_.clear();
    candidateMessages.set({});
    startOperation(Phase::reading, [this, candidates = std::move(candidates)](std::uint64_t generation) {
        return batchPreviewBody(generation, candidates);
    });
    return true;
}

// Prepares the candidates one after another. A failure is noted under its candidate and the loop
// goes on; the previews are published together at the end, while the full preparations are put in
// batchPreparations_ along the way for the commit to compare with. With three candidates of which
// the second fails, two previews appear beside one message, and the operation does not end as an
// error.
Task<void> BrowserBookmarkLibraryStore::batchPreviewBody(std::uint64_t generation,
                                                         std::vector<BrowserBookmarkCandidate> candidates) {
    std::weak_ptr<int> life = life_;
    std::vector<BrowserBookmarkBatchPreview> previews;
    for (const BrowserBookmarkCandidate& candidate : candidates) {
        CancellationToken token = co_await currentToken();
        if (life.expired() || !isCurrent(generation, token)) co_return;
        auto prepared = co_await prepareCandidate(*candidate.url, candidate.id, candidate.browserName,
                                                  candidate.profileName, candidate.format);
        // The token is read again after the wait, so the checks below judge the state of now and
        // not that of before the file was read.
        token = co_await currentToken();
        if (life.expired()) co_return;
        if (!prepared) {
            // Only while this preview is current: a failure text of a
            // cancelled or superseded preview must not land on a newer one.
            if (isCurrent(generation, token)) {
                candidateMessages.mutate([&](auto& messages) { messages[candidate.id] = errorMessage(prepared.error()); });
            }
            continue;
        }
        // Must stay ahead of the write to batchPreparations_: cancel() empties that map, and a
        // stale body would otherwise put an entry back.
        if (!isCurrent(generation, token)) co_return;
        const BrowserBookmarkSnapshot& snapshot = prepared->snapshot;
        previews.push_back({.id = candidate.id,
                            .source = snapshot.source,
                            .bookmarkCount = static_cast<std::int64_t>(snapshot.bookmarks.size()),
                            .skippedCount = snapshot.skippedUnsafeURLs + snapshot.skippedDuplicates});
        batchPreparations_[candidate.id] = std::move(*prepared);
    }
    const CancellationToken token = co_await currentToken();
    if (life.expired() || !isCurrent(generation, token)) co_return;
    const std::size_t count = previews.size();
    batchPreviews.set(std::move(previews));
    // Ends as an error only when no candidate at all could be previewed; partial failures are told
    // by candidateMessages alone.
    if (count > 0) {
        finishOperation(generation, token, "已完成 " + std::to_string(count) + " 个来源的只读预览；确认后才会加密保存。",
                        false);
    } else {
        finishOperation(generation, token, std::string(kNoPreview), true);
    }
}

// Saves all waiting previews. The phase is saving from the start, although each file is first read
// again, so cancel() is refused for the whole batch.
bool BrowserBookmarkLibraryStore::commitBatch() {
    if (phase.get() != Phase::idle || pending.get() || batchPreviews.get().empty()) return false;
    // Set before the operation starts, so no write can come ahead of the marker. It is a count and
    // not a flag because a commit cancelled while verifying may still be winding down when the
    // next one starts: the count goes 1, 2, 1, 0, with one commitStarted and one commitEnded.
    if (commitsRunning_++ == 0 && services_.importMarker) services_.importMarker->commitStarted();
    startOperation(Phase::saving, [this, previews = batchPreviews.get()](std::uint64_t generation) {
        return committing(batchCommitBody(generation, previews));
    });
    return true;
}

// Wraps a commit body so that each of its early returns, cancelled and stale ones included, comes
// back here and lowers the count once. Both commit paths must go through it, or the marker would
// stay set after the commit ended.
Task<void> BrowserBookmarkLibraryStore::committing(Task<void> body) {
    std::weak_ptr<int> life = life_;
    co_await std::move(body);
    // The store is gone: the program is ending with the commit unfinished,
    // and the marker tells the next start so.
    if (life.expired()) co_return;
    if (--commitsRunning_ == 0 && services_.importMarker) services_.importMarker->commitEnded();
}

// For each preview, reads the source again, compares it with what was previewed and saves it only
// when they are the same. Sources are independent: a failing one is counted and the loop goes on.
// With three previews and one changed file, two are saved, one is counted as failed, and the
// operation ends as an error.
Task<void> BrowserBookmarkLibraryStore::batchCommitBody(std::uint64_t generation,
                                                        std::vector<BrowserBookmarkBatchPreview> previews) {
    std::weak_ptr<int> life = life_;
    std::int64_t saved = 0;
    std::int64_t failed = 0;
    std::set<Uuid> savedIDs;
    for (const BrowserBookmarkBatchPreview& preview : previews) {
        CancellationToken token = co_await currentToken();
        if (life.expired() || !isCurrent(generation, token)) co_return;
        // Holds token by reference, so a call after an await judges by the token read last. It
        // touches the store, so life must have been checked before each call that follows an
        // await.
        const auto fails = [&](const BrowserBookmarkFailure& failure) {
            // Checked like every other write: a stale commit writes nothing.
            if (isCurrent(generation, token)) {
                candidateMessages.mutate([&](auto& messages) { messages[preview.id] = errorMessage(failure); });
            }
            ++failed;
        };
        const auto& candidates = discoveredCandidates.get();
        auto candidate = std::find_if(candidates.begin(), candidates.end(), [&](const auto& c) { return c.id == preview.id; });
        auto previewed = batchPreparations_.find(preview.id);
        // The commit needs all three: the candidate, its url to read again, and the earlier
        // preparation to compare with. If one is missing, the source fails without being read.
        if (candidate == candidates.end() || !candidate->url || previewed == batchPreparations_.end()) {
            fails(BrowserBookmarkImportError::invalidDocument);
            continue;
        }
        // A copy, because the awaits below may let the map change, and an iterator into it would
        // not survive its entry being erased.
        const BrowserBookmarkPreparation expected = previewed->second;
        // Names and format come from the previewed source and not from the candidate, so the
        // second reading is made under the same labels as the snapshot it is compared with. The
        // names were trimmed for the preview; trimming them again changes nothing.
        auto again = co_await prepareCandidate(*candidate->url, preview.id, preview.source.browserName,
                                               preview.source.profileName, preview.source.format);
        token = co_await currentToken();
        if (life.expired()) co_return;
        if (!again) {
            fails(again.error());
            continue;
        }
        if (!samePreparation(*again, expected)) {
            fails(BrowserBookmarkAccessError::sourceChanged);
            continue;
        }
        auto vault = services_.vault;
        auto stored = co_await vault->saveSnapshot(again->snapshot);
        token = co_await currentToken();
        if (life.expired()) co_return;
        if (!stored) {
            fails(stored.error());
            continue;
        }
        if (!isCurrent(generation, token)) co_return;
        // The list is updated only after the vault has confirmed the save, one source at a time,
        // so sources saved before a later failure stay listed.
        upsertEntry({preview.id, again->snapshot, std::nullopt});
        ++saved;
        savedIDs.insert(preview.id);
    }
    const CancellationToken token = co_await currentToken();
    if (life.expired() || !isCurrent(generation, token)) co_return;
    // All previews go, those of failed sources too, so a failed one has to be previewed again
    // before it can be committed. Only saved ids lose their tick; the failed ones stay ticked for
    // that next preview.
    batchPreviews.set({});
    batchPreparations_.clear();
    selectedCandidateIDs.mutate([&](std::set<Uuid>& ids) {
        for (const Uuid& id : savedIDs) ids.erase(id);
    });
    finishOperation(generation, token,
                    "已加密保存 " + std::to_string(saved) + " 个来源；" + std::to_string(failed) + " 个来源未更新。",
                    failed > 0);
}

// --- One source

bool BrowserBookmarkLibraryStore::previewFile(Url fileURL, std::string browserName, std::string profileName,
                                              std::optional<BrowserBookmarkSourceFormat> format,
                                              std::optional<Uuid> candidateID,
                                              std::optional<Uuid> replacingSourceID) {
    if (!canBeginOperation()) return false;
    // Only a listed source that has a snapshot can be replaced; one that failed to load or is
    // being removed is refused.
    if (replacingSourceID) {
        const auto& list = entries.get();
        if (std::none_of(list.begin(), list.end(),
                         [&](const auto& e) { return e.id == *replacingSourceID && e.snapshot.has_value(); })) {
            return false;
        }
    }
    // Dropped before the new reading starts, so an older preview cannot be confirmed in place of
    // the file chosen now, even if the new reading fails.
    pending.set(std::nullopt);
    // A candidate's id wins over the id of the source being replaced; with neither, the file
    // becomes a new source under a random id. Replacing source S without a candidate gives S
    // again, so the later commit saves under the id the list already has.
    const Uuid id = candidateID ? *candidateID : replacingSourceID ? *replacingSourceID : Uuid::random();
    startOperation(Phase::reading, [this, fileURL, id, browserName, profileName, format](std::uint64_t generation) {
        return previewFileBody(generation, fileURL, id, browserName, profileName, format);
    });
    return true;
}

// The arguments are taken by value, as in the other bodies: the coroutine outlives the call that
// started it, and references to the caller's values would dangle after the first suspension.
Task<void> BrowserBookmarkLibraryStore::previewFileBody(std::uint64_t generation, Url url, Uuid id,
                                                        std::string browserName, std::string profileName,
                                                        std::optional<BrowserBookmarkSourceFormat> format) {
    std::weak_ptr<int> life = life_;
    auto prepared = co_await prepareCandidate(std::move(url), id, std::move(browserName), std::move(profileName), format);
    const CancellationToken token = co_await currentToken();
    if (life.expired() || !isCurrent(generation, token)) co_return;
    if (!prepared) {
        finishOperation(generation, token, errorMessage(prepared.error()), true);
        co_return;
    }
    pending.set(std::move(*prepared));
    finishOperation(generation, token, std::string(kFilePreviewed), false);
}

// Reads a stored source again for a new preview; the old entry stays until commitPending. Unlike
// previewSelectedCandidates, it may start while another reading or verifying is running; the
// generation passed to each body lets the older one notice that it is no longer current.
bool BrowserBookmarkLibraryStore::refreshSource(const Uuid& sourceID) {
    const Phase now = phase.get();
    if (now == Phase::loading || now == Phase::saving || now == Phase::clearing) return false;
    const auto& list = entries.get();
    auto entry = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.id == sourceID && e.snapshot; });
    if (entry == list.end()) return false;
    // A copy, since the entry belongs to a list that may be replaced while the coroutine is
    // waiting.
    const BrowserBookmarkSource source = entry->snapshot->source;
    // The one refusal here that also sets a message; the others only return false. No operation is
    // started, so status and error flag are set directly.
    if (!source.readingEnabled) {
        statusMessage.set(describe(BrowserBookmarkAccessError::stopped));
        hasError.set(true);
        return false;
    }
    pending.set(std::nullopt);
    startOperation(Phase::reading, [this, source](std::uint64_t generation) { return refreshBody(generation, source); });
    return true;
}

Task<void> BrowserBookmarkLibraryStore::refreshBody(std::uint64_t generation, BrowserBookmarkSource source) {
    std::weak_ptr<int> life = life_;
    auto access = services_.access;
    auto prepared = co_await access->prepareSource(std::move(source));
    const CancellationToken token = co_await currentToken();
    if (life.expired() || !isCurrent(generation, token)) co_return;
    if (!prepared) {
        finishOperation(generation, token, errorMessage(prepared.error()), true);
        co_return;
    }
    pending.set(std::move(*prepared));
    finishOperation(generation, token, std::string(kRefreshPreviewed), false);
}

// Starts in the verifying phase, which cancel() still accepts; commitBody moves on to saving only
// when the second reading matches the preview.
bool BrowserBookmarkLibraryStore::commitPending() {
    if (phase.get() != Phase::idle || !pending.get()) return false;
    if (commitsRunning_++ == 0 && services_.importMarker) services_.importMarker->commitStarted();
    startOperation(Phase::verifying, [this, previewed = *pending.get()](std::uint64_t generation) {
        return committing(commitBody(generation, previewed));
    });
    return true;
}

// Reads the source again, compares, then saves. A failed reading or a difference discards the
// preview, so the user has to look at the new content before confirming again.
Task<void> BrowserBookmarkLibraryStore::commitBody(std::uint64_t generation, BrowserBookmarkPreparation previewed) {
    std::weak_ptr<int> life = life_;
    auto access = services_.access;
    auto again = co_await access->prepareSource(previewed.snapshot.source);
    CancellationToken token = co_await currentToken();
    if (life.expired() || !isCurrent(generation, token)) co_return;
    if (!again) {
        pending.set(std::nullopt);
        finishOperation(generation, token, errorMessage(again.error()), true);
        co_return;
    }
    const auto& now = pending.get();
    if (!now || now->snapshot.source.id != previewed.snapshot.source.id) co_return;
    if (!samePreparation(*again, previewed)) {
        pending.set(std::nullopt);
        finishOperation(generation, token, errorMessage(BrowserBookmarkAccessError::sourceChanged), true);
        co_return;
    }
    // Set before the vault is called: from here on cancel() returns false, so a write under way is
    // not reported as cancelled.
    phase.set(Phase::saving);
    auto vault = services_.vault;
    auto stored = co_await vault->saveSnapshot(previewed.snapshot);
    token = co_await currentToken();
    if (life.expired() || !isCurrent(generation, token)) co_return;
    if (stored) {
        // The entry is written before pending is cleared and the operation finished, so the list
        // already shows the new snapshot when the success message appears.
        upsertEntry({previewed.snapshot.source.id, previewed.snapshot, std::nullopt});
        pending.set(std::nullopt);
        finishOperation(generation, token, std::string(kSaved), false);
        co_return;
    }
    if (phase.get() == Phase::saving) {
        // After a failed save the list is read from the vault again instead of being assumed
        // unchanged. If that reading fails too, the present list stays; the message at the end
        // tells the save's error either way.
        auto list = co_await reloadEntries();
        token = co_await currentToken();
        if (life.expired()) co_return;
        if (list) setEntries(std::move(*list));
    }
    pending.set(std::nullopt);
    finishOperation(generation, token, errorMessage(stored.error()), true);
}

// The counterpart of refreshSource: it takes only entries without a snapshot, and reads the vault,
// not the browser's file.
bool BrowserBookmarkLibraryStore::reloadSource(const Uuid& sourceID) {
    if (phase.get() != Phase::idle || pending.get()) return false;
    const auto& list = entries.get();
    if (std::none_of(list.begin(), list.end(), [&](const auto& e) { return e.id == sourceID && !e.snapshot; })) {
        return false;
    }
    startOperation(Phase::loading, [this, sourceID](std::uint64_t generation) { return reloadSourceBody(generation, sourceID); });
    return true;
}

// loadSnapshot has three outcomes: an error, success with nothing in it, and success with a
// snapshot. Only the last restores the entry. The empty one is reported as unreadable, and in both
// failures the entry stays listed with its message, so reloadSource can be tried again.
Task<void> BrowserBookmarkLibraryStore::reloadSourceBody(std::uint64_t generation, Uuid id) {
    std::weak_ptr<int> life = life_;
    auto vault = services_.vault;
    auto loaded = co_await vault->loadSnapshot(id);
    const CancellationToken token = co_await currentToken();
    if (life.expired() || !isCurrent(generation, token)) co_return;
    if (loaded && *loaded) {
        upsertEntry({id, std::move(**loaded), std::nullopt});
        finishOperation(generation, token, std::string(kReloaded), false);
        co_return;
    }
    const BrowserBookmarkFailure failure =
        loaded ? BrowserBookmarkFailure(BrowserBookmarkVaultError::unreadable) : BrowserBookmarkFailure(loaded.error());
    upsertEntry({id, std::nullopt, errorMessage(failure)});
    finishOperation(generation, token, errorMessage(failure), true);
}

// --- Management

bool BrowserBookmarkLibraryStore::cancel() {
    // Saving and clearing change the vault and cannot be called back. Every other phase is
    // accepted, idle included, where this discards previews that wait for confirmation.
    if (phase.get() == Phase::saving || phase.get() == Phase::clearing) return false;
    // Raised before the state is cleared, so a body that resumes later finds its generation
    // outdated and returns without writing over the idle state set here.
    ++generation_;
    cancelRunningOperation();
    pending.set(std::nullopt);
    batchPreviews.set({});
    batchPreparations_.clear();
    candidateMessages.set({});
    phase.set(Phase::idle);
    statusMessage.set(std::string(kCancelled));
    hasError.set(false);
    return true;
}

bool BrowserBookmarkLibraryStore::setReadingEnabled(bool enabled, const Uuid& sourceID) {
    const Phase now = phase.get();
    if (now == Phase::loading || now == Phase::saving || now == Phase::clearing) return false;
    const auto& list = entries.get();
    if (std::none_of(list.begin(), list.end(), [&](const auto& e) { return e.id == sourceID && e.snapshot; })) {
        return false;
    }
    // A waiting preview carries its source with the old readingEnabled; it is dropped so that it
    // cannot be committed over the new setting.
    pending.set(std::nullopt);
    startOperation(Phase::saving, [this, enabled, sourceID](std::uint64_t generation) {
        return readingBody(generation, enabled, sourceID);
    });
    return true;
}

// Changes the flag in the vault, then loads the snapshot from there, so the entry shows what was
// stored and not what was asked for. The local vault copy lets the second call go ahead before
// life is checked.
Task<void> BrowserBookmarkLibraryStore::readingBody(std::uint64_t generation, bool enabled, Uuid id) {
    std::weak_ptr<int> life = life_;
    auto vault = services_.vault;
    auto changed = co_await vault->setReadingEnabled(enabled, id);
    if (!changed) {
        if (!life.expired()) co_await fail(generation, changed.error());
        co_return;
    }
    auto loaded = co_await vault->loadSnapshot(id);
    if (life.expired()) co_return;
    if (!loaded) {
        co_await fail(generation, loaded.error());
        co_return;
    }
    if (*loaded) upsertEntry({id, std::move(**loaded), std::nullopt});
    co_await finish(generation, std::string(enabled ? kReadingEnabled : kReadingStopped), false);
}

bool BrowserBookmarkLibraryStore::revokeSource(const Uuid& sourceID) {
    const Phase now = phase.get();
    if (now == Phase::loading || now == Phase::saving || now == Phase::clearing) return false;
    const auto& list = entries.get();
    // No snapshot is asked for here, so a source that could not be loaded can still be revoked.
    if (std::none_of(list.begin(), list.end(), [&](const auto& e) { return e.id == sourceID; })) return false;
    pending.set(std::nullopt);
    // The snapshot leaves the list at once, before the vault has removed anything, and the
    // progress text takes its place. The reference to the list is not used after this point.
    upsertEntry({sourceID, std::nullopt, std::string(kRevoking)});
    startOperation(Phase::clearing, [this, sourceID](std::uint64_t generation) { return revokeBody(generation, sourceID); });
    return true;
}

Task<void> BrowserBookmarkLibraryStore::revokeBody(std::uint64_t generation, Uuid id) {
    std::weak_ptr<int> life = life_;
    auto vault = services_.vault;
    auto removed = co_await vault->removeSource(id);
    if (life.expired()) co_return;
    if (removed) {
        std::vector<BrowserBookmarkLibraryEntry> list = entries.get();
        std::erase_if(list, [&](const auto& e) { return e.id == id; });
        setEntries(std::move(list));
        co_await finish(generation, std::string(kRevoked), false);
        co_return;
    }
    // The snapshot is not put back when the removal fails. The entry stays with the error text and
    // without a snapshot, the state that reloadSource and another revocation both accept.
    upsertEntry({id, std::nullopt, errorMessage(removed.error())});
    co_await fail(generation, removed.error());
}

bool BrowserBookmarkLibraryStore::clearAll() {
    const Phase now = phase.get();
    // Also refused until the list has loaded once.
    if (!hasLoaded.get() || now == Phase::loading || now == Phase::saving || now == Phase::clearing) return false;
    pending.set(std::nullopt);
    std::vector<BrowserBookmarkLibraryEntry> list = entries.get();
    // Each entry keeps its id and trades its snapshot for the progress text, so no bookmarks are
    // shown while the vault is being emptied.
    for (auto& entry : list) entry = {entry.id, std::nullopt, std::string(kClearing)};
    setEntries(std::move(list));
    startOperation(Phase::clearing, [this](std::uint64_t generation) { return clearBody(generation); });
    return true;
}

Task<void> BrowserBookmarkLibraryStore::clearBody(std::uint64_t generation) {
    std::weak_ptr<int> life = life_;
    auto vault = services_.vault;
    auto cleared = co_await vault->removeAllSources();
    if (life.expired()) co_return;
    if (cleared) {
        setEntries({});
        co_await finish(generation, std::string(kCleared), false);
        co_return;
    }
    // A failed clearing may have removed some sources, so the list is taken from the vault again.
    // If one of three is gone, the two left are listed, each with the error in place of its
    // snapshot.
    auto list = co_await reloadEntries();
    if (life.expired()) co_return;
    if (list) {
        for (auto& entry : *list) entry = {entry.id, std::nullopt, errorMessage(cleared.error())};
        setEntries(std::move(*list));
    }
    co_await fail(generation, cleared.error());
}

}  // namespace tavrin
