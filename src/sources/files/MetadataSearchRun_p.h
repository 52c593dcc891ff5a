#pragma once
// What the two metadata search providers share: starting an engine run on a
// worker, ordering the gathered hits, and the extensions an engine query
// may carry.

#include "core/async/Executor.h"
#include "platform/files/FileMetadataIndex.h"

#include <functional>
#include <memory>
#include <string_view>

namespace tavrin {

// Runs `query` on `engine` from `work`. Each batch goes to `append` on the
// worker, then `onBatch()` is called there; at the end `onEnd(succeeded)`.
// `append`, `onBatch` and `onEnd` must be safe on a worker thread.
void startMetadataRun(std::shared_ptr<platform::FileMetadataIndex> engine, Executor& work,
                      platform::FileMetadataQuery query, CancellationToken token,
                      std::function<void(std::vector<platform::FileMetadataHit>)> append,
                      std::function<void()> onBatch, std::function<void(bool)> onEnd);

// Stable: modified or last used, newest first, unknown last; names in the
// natural (numeric-aware, localised) order.
void sortHits(std::vector<platform::FileMetadataHit>& hits, platform::FileMetadataSort sort);

// [a-z0-9]{1,16}
bool isPlainFileExtension(std::string_view extension);

}  // namespace tavrin
