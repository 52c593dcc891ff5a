#pragma once
// Fakes of the file-search services that answer nothing unless a test tells
// them to. The content search keeps its last completion so a test can
// deliver an answer late, after the query moved on.

#include "core/async/Clock.h"
#include "core/async/Executor.h"
#include "core/async/Timer.h"
#include "sources/files/DirectoryNameIndex.h"
#include "sources/files/LocalItemFilter.h"
#include "platform/files/DirectoryTreeWatcher.h"
#include "core/async/OneShot.h"
#include "core/async/OneShotWaiter.h"
#include "sources/files/SearchDiagnosticService.h"
#include "sources/files/SearchScopeStoring.h"
#include "sources/files/SpotlightContentSearchProvider.h"
#include "sources/files/SpotlightNameSearchProvider.h"
#include "sources/files/StandardDirectoryProvider.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavrin::testing {

// A file as the own directory index reports it ("custom:" id, named by its
// last path component).
inline SearchResultItem indexedFileRow(const std::string& path, std::int64_t score) {
    SearchResultItem row;
    row.id = "custom:" + path;
    row.title = path.substr(path.rfind('/') + 1);
    row.kind = SearchResultKind::file;
    row.url = Url::fromFilePath(path);
    row.score = score;
    return row;
}

// A file as the file-name search finds it ("file:" id, named by its last
// path component).
inline IndexedItem fileItem(std::string path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    return IndexedItem{.id = "file:" + path,
                       .title = name,
                       .url = Url::fromFilePath(path),
                       .kind = SearchResultKind::file,
                       .searchProfile = SearchTextProfile::forName(name)};
}

// The file-name search as the model sees it. Without a script every search
// completes at once with a final empty batch. With `script`, a search
// delivers the scripted batches on the clock, each after its delay from the
// start: every delivery carries all items scripted so far (cumulative), the
// last one is the final batch, and a search that was stopped (cancel() or a
// newer search) delivers nothing more.
class FakeSpotlightNameSearch : public SpotlightNameSearchProvider {
public:
    struct Batch {
        Clock::Duration delay{};
        std::vector<IndexedItem> items;  // added by this batch
    };
    struct Call {
        std::string query;
        std::optional<LocalItemFilter> filter;
        AliasesByID aliases;
        std::vector<std::string> nameTerms;
    };

    FakeSpotlightNameSearch() = default;
    FakeSpotlightNameSearch(Clock& clock, Executor& main) : clock_(&clock), main_(&main) {}

    void search(std::string_view query, const std::vector<Url>&, const std::vector<std::string>&,
                const LocalItemFilter* filter, const AliasesByID& aliases, const std::vector<std::string>& nameTerms,
                Completion completion) override {
        stopRunning();
        calls.push_back({std::string(query), filter ? std::optional<LocalItemFilter>(*filter) : std::nullopt, aliases,
                         nameTerms});
        std::vector<Batch> batches = script ? script(query) : std::vector<Batch>{};
        if (batches.empty() || !clock_) {
            completion({}, true);
            return;
        }
        const std::uint64_t search = ++generation_;
        auto shared = std::make_shared<Completion>(std::move(completion));
        std::vector<IndexedItem> soFar;
        for (std::size_t i = 0; i < batches.size(); ++i) {
            soFar.insert(soFar.end(), batches[i].items.begin(), batches[i].items.end());
            const bool isFinal = i + 1 == batches.size();
            timers_.push_back(clock_->schedule(
                clock_->now() + batches[i].delay, [this, search, shared, items = soFar, isFinal] {
                    main_->post([this, search, shared, items, isFinal] {
                        if (search != generation_) return;
                        ++deliveries;
                        (*shared)(items, isFinal);
                    });
                }));
        }
    }
    void cancel() override {
        ++cancelCount;
        stopRunning();
    }

    std::function<std::vector<Batch>(std::string_view query)> script;
    std::vector<Call> calls;
    int cancelCount = 0;
    int deliveries = 0;

private:
    void stopRunning() {
        ++generation_;
        for (auto& timer : timers_) timer.cancel();
        timers_.clear();
    }

    Clock* clock_ = nullptr;
    Executor* main_ = nullptr;
    std::uint64_t generation_ = 0;
    std::vector<Timer> timers_;
};

class FakeContentSearch : public SpotlightContentSearchProvider {
public:
    void search(std::string_view text, const std::vector<Url>&, const std::vector<std::string>&,
                Completion completion) override {
        searchedTexts.emplace_back(text);
        completions.push_back(std::move(completion));
    }
    void cancel() override { ++cancelCount; }

    std::vector<std::string> searchedTexts;
    std::vector<Completion> completions;  // in the order the searches started
    int cancelCount = 0;
};

// Answers `report` at once, or, while `holds`, keeps each answer pending
// until the test resumes it (`pending`, in call order).
class FakeDiagnosticService : public SearchDiagnosticService {
public:
    struct Call {
        std::string name;
        std::optional<Url> url;
        std::vector<Url> includedRoots;
        std::vector<std::string> excludedPaths;
    };
    Task<SearchDiagnosticReport> diagnoseName(std::string name, std::vector<Url> roots,
                                              std::vector<std::string> excluded) override {
        calls.push_back({std::move(name), std::nullopt, std::move(roots), std::move(excluded)});
        return answer();
    }
    Task<SearchDiagnosticReport> diagnoseFile(Url url, std::vector<Url> roots,
                                              std::vector<std::string> excluded) override {
        calls.push_back({{}, std::move(url), std::move(roots), std::move(excluded)});
        return answer();
    }

    SearchDiagnosticReport report;
    bool holds = false;
    std::vector<OneShot<SearchDiagnosticReport>> pending;
    std::vector<Call> calls;

private:
    Task<SearchDiagnosticReport> answer() {
        if (!holds) co_return report;
        auto [continuation, waiter] = makeOneShot<SearchDiagnosticReport>();
        pending.push_back(continuation);
        auto result = co_await waiter.wait();
        co_return result ? *result : SearchDiagnosticReport{};
    }
};

class FakeDirectoryNameIndex : public DirectoryNameIndex {
public:
    struct Call {
        std::string query;
        std::optional<LocalItemFilter> filter;
        AliasesByID aliases;
        std::vector<std::string> nameTerms;
        std::size_t limit = 0;
    };

    Task<void> invalidate() override {
        ++invalidateCount;
        co_return;
    }
    Task<void> configureRoots(std::vector<Url> roots, std::vector<std::string>) override {
        configuredRoots.push_back(std::move(roots));
        co_return;
    }
    Task<void> prepareIfNeeded() override {
        ++prepareCount;
        co_return;
    }
    Task<bool> scanWasTruncated() override { co_return truncated; }
    Task<bool> applyChanges(std::vector<std::string> changedPaths) override {
        appliedChanges.push_back(std::move(changedPaths));
        co_return appliesChanges;
    }
    Task<std::vector<SearchResultItem>> searchNames(std::string query, const LocalItemFilter* filter,
                                                    AliasesByID aliases, std::vector<std::string> nameTerms,
                                                    std::size_t limit) override {
        calls.push_back({query, filter ? std::optional<LocalItemFilter>(*filter) : std::nullopt, aliases, nameTerms, limit});
        co_return answer ? answer(query, filter) : std::vector<SearchResultItem>{};
    }

    std::function<std::vector<SearchResultItem>(const std::string& query, const LocalItemFilter* filter)> answer;
    std::vector<Call> calls;
    std::vector<std::vector<Url>> configuredRoots;
    int invalidateCount = 0;
    int prepareCount = 0;
    bool truncated = false;
    bool appliesChanges = false;  // what applyChanges() answers
    std::vector<std::vector<std::string>> appliedChanges;
};

class FakeDirectoryTreeWatcher : public DirectoryTreeWatcher {
public:
    void watch(std::vector<std::string> paths, ChangeCallback callback) override {
        watchedPaths.push_back(std::move(paths));
        onChange = std::move(callback);
    }
    std::vector<std::vector<std::string>> watchedPaths;  // one entry per watch()
    ChangeCallback onChange;
};

class FakeSearchScopeStore : public SearchScopeStoring {
public:
    std::vector<Url> includedURLs() const override { return included; }
    std::vector<std::string> excludedPaths() const override { return excluded; }
    std::vector<LocalSearchScopeRoot> scopeRoots() const override { return roots; }
    bool includeRecentlyUsedItems() const override { return recentlyUsed; }
    void setOnChange(std::function<void()> callback) override { onChange = std::move(callback); }
    std::size_t includedFolderCount() const override { return included.size(); }
    std::size_t excludedFolderCount() const override { return excluded.size(); }
    void chooseFolder(bool isExcluded, std::optional<std::filesystem::path> startFolder) override {
        chooserRequests.push_back({isExcluded, std::move(startFolder)});
    }
    bool canReadProtectedUserFolders() const override { return canReadProtected; }
    struct ChooserRequest {
        bool excluded = false;
        std::optional<std::filesystem::path> startFolder;
    };
    std::vector<ChooserRequest> chooserRequests;
    bool canReadProtected = true;
    std::function<void()> onChange;
    std::vector<Url> included;
    std::vector<std::string> excluded;
    std::vector<LocalSearchScopeRoot> roots;
    bool recentlyUsed = false;  // the "最近使用的项目" switch
};

// Knows the folders a test puts into `locations`; a folder is accessible
// when its URL is in `accessible`. Searches cover `defaults` besides the
// user's folders.
class FakeStandardDirectoryProvider : public StandardDirectoryProvider {
public:
    std::optional<Url> location(StandardDirectory directory) const override {
        const auto it = locations.find(directory);
        return it == locations.end() ? std::nullopt : std::optional<Url>(it->second);
    }
    bool isAccessibleDirectory(const Url& url) const override { return accessible.contains(url); }
    std::vector<Url> defaultSearchLocations() const override { return defaults; }

    std::map<StandardDirectory, Url> locations;
    std::set<Url> accessible;
    std::vector<Url> defaults;
};

}  // namespace tavrin::testing
