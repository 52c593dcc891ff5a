/*
 * Runs one text search at a time and answers it with a single list of items. `search` builds the
 * engine query and starts it on the work executor, and batches collect in the run's `hits` under
 * its mutex. The end of the engine run and the deadline timer both lead to `State::finish` on the
 * main executor. The first to arrive clears `active` and turns the hits into items; the later one
 * finds that its run is no longer active and does nothing.
 */
#include "sources/files/MetadataContentSearchProvider.h"

#include "core/async/CancellationSource.h"
#include "core/query/QueryCleanup.h"
#include "core/results/ResultIdPrefix.h"
#include "core/text/PathExtension.h"
#include "sources/files/ContentHitSnippet.h"
#include "sources/files/MetadataSearchRun_p.h"
#include "sources/files/SearchLocations.h"
#include "sources/files/TextFileContent.h"

#include <algorithm>
#include <mutex>
#include <sys/stat.h>
#include <unordered_set>

namespace tavrin {

namespace {

using platform::FileMetadataHit;

constexpr std::size_t itemLimit = 60;
constexpr std::size_t snippetLimit = 150;
// Longer texts are cut to this much around the hit before the snippet is
// made, so a large indexed text costs no more than a short one.
constexpr std::size_t snippetSourceRadius = 4096;
// Hits gathered per search; the 60 items come from these.
constexpr std::size_t gatherLimit = 2000;
constexpr auto finishDeadline = std::chrono::seconds(5);

// Changes only the bytes A to Z, whatever the locale, so multi-byte UTF-8 characters pass through
// untouched.
std::string lowerASCII(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower;
}

// Tests each path component, the last included, ignoring ASCII case: "/opt/Foo.APP/notes.txt" is
// inside because of "Foo.APP", while "/opt/Foo.apple/notes.txt" is not.
bool isInsideApplicationBundle(std::string_view path) {
    std::size_t begin = 0;
    while (begin < path.size()) {
        std::size_t end = path.find('/', begin);
        if (end == std::string_view::npos) end = path.size();
        if (lowerASCII(path.substr(begin, end - begin)).ends_with(".app")) return true;
        begin = end + 1;
    }
    return false;
}

}  // namespace

// One search. The engine's batch callback holds it strongly, so a batch that comes in after
// teardown still has a place to land, though nothing reads it.
struct MetadataContentSearchProvider::Run {
    std::string cleaned;
    std::vector<Url> scopes;
    std::vector<std::string> excludedPaths;
    Completion completion;
    CancellationSource cancellation;
    std::mutex mutex;
    std::vector<FileMetadataHit> hits;  // guarded by `mutex`
    Timer deadline;
};

// `active` decides which run may answer; once it points elsewhere, jobs still queued for the old
// run have no effect.
struct MetadataContentSearchProvider::State {
    Executor* mainExecutor = nullptr;
    std::vector<Url> defaultLocations;
    std::shared_ptr<Run> active;
    std::weak_ptr<State> weakSelf;

    void teardown() {
        if (!active) return;
        active->cancellation.cancel();
        active->deadline.cancel();
        active.reset();
    }

    void finish(const std::shared_ptr<Run>& run) {
        if (active != run) return;
        std::vector<FileMetadataHit> hits;
        {
            std::lock_guard lock(run->mutex);
            // Read under the lock because after a deadline the engine may still be appending.
            hits = run->hits;
        }
        auto items = contentItems(std::move(hits), run->cleaned, defaultLocations, run->scopes, run->excludedPaths);
        const Completion completion = run->completion;
        // Teardown comes before the completion, so a search started from inside the completion
        // becomes the new `active` and is not cancelled here.
        teardown();
        completion(std::move(items));
    }

    // The job it makes only posts, so it may be called off the main thread. The weak pointers are
    // locked on the main executor; a late call after the provider or the run is gone does nothing
    // and keeps neither alive.
    std::function<void()> finishOnMain(const std::shared_ptr<Run>& run) {
        return [weakState = weakSelf, weakRun = std::weak_ptr<Run>(run), main = mainExecutor] {
            main->post([weakState, weakRun] {
                auto state = weakState.lock();
                auto held = weakRun.lock();
                if (state && held) state->finish(held);
            });
        };
    }
};

MetadataContentSearchProvider::MetadataContentSearchProvider(Options options)
    : options_(std::move(options)), state_(std::make_shared<State>()) {
    state_->mainExecutor = options_.mainExecutor;
    state_->defaultLocations = options_.defaultLocations;
    // Without this, `finishOnMain` would lock an empty pointer and no engine run would lead to an
    // answer.
    state_->weakSelf = state_;
}

MetadataContentSearchProvider::~MetadataContentSearchProvider() { state_->teardown(); }

void MetadataContentSearchProvider::cancel() { state_->teardown(); }

void MetadataContentSearchProvider::search(std::string_view text, const std::vector<Url>& scopes,
                                           const std::vector<std::string>& excludedPaths, Completion completion) {
    cancel();
    const std::string cleaned = trimmingTrailingPunctuation(text).cleaned;
    if (cleaned.empty()) {
        completion({});
        return;
    }
    auto run = std::make_shared<Run>();
    run->cleaned = cleaned;
    run->scopes = scopes;
    run->excludedPaths = excludedPaths;
    run->completion = std::move(completion);

    platform::FileMetadataQuery query;
    query.textContains = cleaned;
    query.extensions.assign(contentSearchExtensions.begin(), contentSearchExtensions.end());
    std::sort(query.extensions.begin(), query.extensions.end());
    std::vector<Url> locations = options_.defaultLocations;
    locations.insert(locations.end(), scopes.begin(), scopes.end());
    for (const auto& location : uniqueStandardizedURLs(locations)) {
        if (location.isFileURL()) query.locations.push_back(location.path());
    }
    query.excludedPaths = excludedPaths;
    for (const auto& scope : scopes) {
        if (scope.isFileURL()) query.hiddenEntryLocations.push_back(scope.path());
    }
    query.sort = platform::FileMetadataSort::nameAscending;
    query.limit = gatherLimit;
    // Set before the engine starts, since `finish` ignores a run that is not `active`.
    state_->active = run;

    const auto finishOnMain = state_->finishOnMain(run);
    // The success flag is ignored: a failed engine run still answers with the hits gathered before
    // it failed.
    startMetadataRun(
        options_.engine, *options_.workExecutor, std::move(query), run->cancellation.token(),
        [run](std::vector<FileMetadataHit> batch) {
            std::lock_guard lock(run->mutex);
            for (auto& hit : batch) run->hits.push_back(std::move(hit));
        },
        [] {}, [finishOnMain](bool) { finishOnMain(); });
    run->deadline = options_.clock->schedule(options_.clock->now() + finishDeadline, finishOnMain);
}

std::vector<ContentIndexedItem> MetadataContentSearchProvider::contentItems(
    std::vector<FileMetadataHit> hits, std::string_view cleanedText, const std::vector<Url>& defaultLocations,
    const std::vector<Url>& scopes, const std::vector<std::string>& excludedPaths) {
    // Sorting comes first because the loop stops at 60 items, which must be the first by name and
    // not the first to arrive.
    sortHits(hits, platform::FileMetadataSort::nameAscending);
    const TextFinder finder(cleanedText);
    std::unordered_set<std::string> seen;
    std::vector<ContentIndexedItem> items;
    // The folders' links are followed once for the whole batch, not per hit.
    const NormalSearchScopes normalScopes = normalSearchScopes(defaultLocations, scopes, excludedPaths);
    for (auto& hit : hits) {
        if (!hit.path.starts_with('/')) continue;
        const Url url = Url::fromFilePath(hit.path);
        if (!isShownInSearch(normalSearchPath(url), normalScopes)) continue;
        if (!seen.insert(hit.path).second) continue;
        const std::string extension = lowerASCII(pathExtension(hit.path));
        if (std::find(contentSearchExtensions.begin(), contentSearchExtensions.end(), extension) ==
            contentSearchExtensions.end()) {
            continue;
        }
        struct stat info{};
        // `stat` follows symbolic links, so a link to a folder is dropped as a folder and a
        // dangling link as missing. It comes after the name checks, which need no disk access.
        if (::stat(hit.path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
        if (isInsideApplicationBundle(hit.path)) continue;
        std::optional<std::string> content = std::move(hit.textContent);
        // Texts of up to 8192 bytes go through whole. A longer one is cut around the hit, or
        // around its start when the finder finds none.
        if (content && content->size() > 2 * snippetSourceRadius) {
            content = textAround(*content, finder.find(*content).value_or(0), snippetSourceRadius);
        }
        // The path starts with "/", so `rfind` does find one: "/a/b.txt" gives "b.txt".
        std::string title = hit.name && !hit.name->empty() ? *hit.name : hit.path.substr(hit.path.rfind('/') + 1);
        items.push_back({.id = std::string(ResultIdPrefix::content) + hit.path,
                         .title = std::move(title),
                         .url = url,
                         .snippet = contentHitSnippet(content, cleanedText, snippetLimit)});
        if (items.size() == itemLimit) break;
    }
    return items;
}

}  // namespace tavrin
