#pragma once
// Fakes of the file-search services that answer nothing unless a test tells
// them to. The content search keeps its last completion so a test can
// deliver an answer late, after the query moved on.

#include "sources/files/DirectoryNameIndex.h"
#include "sources/files/DirectoryTreeWatcher.h"
#include "sources/files/SearchDiagnosticService.h"
#include "sources/files/SearchScopeStore.h"
#include "sources/files/SpotlightContentSearchProvider.h"
#include "sources/files/SpotlightNameSearchProvider.h"
#include "sources/files/StandardDirectoryProvider.h"

#include <string>
#include <vector>

namespace tavrin::testing {

class FakeSpotlightNameSearch : public SpotlightNameSearchProvider {
public:
    void search(std::string_view, const std::vector<Url>&, const std::vector<std::string>&, const LocalItemFilter*,
                const AliasesByID&, const std::vector<std::string>&, Completion completion) override {
        completion({}, true);
    }
    void cancel() override { ++cancelCount; }
    int cancelCount = 0;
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

class FakeDiagnosticService : public SearchDiagnosticService {
public:
    Task<SearchDiagnosticReport> diagnoseName(std::string) override { co_return SearchDiagnosticReport{}; }
    Task<SearchDiagnosticReport> diagnoseFile(Url) override { co_return SearchDiagnosticReport{}; }
};

class FakeDirectoryNameIndex : public DirectoryNameIndex {
public:
    Task<void> invalidate() override { co_return; }
    Task<void> configureRoots(std::vector<Url>, std::vector<std::string>) override { co_return; }
    Task<void> prepareIfNeeded() override { co_return; }
    Task<bool> scanWasTruncated() override { co_return false; }
    Task<std::vector<SearchResultItem>> searchNames(std::string, const LocalItemFilter*, AliasesByID,
                                                    std::vector<std::string>, std::size_t) override {
        co_return std::vector<SearchResultItem>{};
    }
};

class FakeDirectoryTreeWatcher : public DirectoryTreeWatcher {
public:
    void watch(std::vector<std::string>, std::function<void()>) override {}
};

class FakeSearchScopeStore : public SearchScopeStore {
public:
    std::vector<Url> includedURLs() const override { return {}; }
    std::vector<std::string> excludedPaths() const override { return {}; }
    bool includeRecentlyUsedItems() const override { return false; }
    void setOnChange(std::function<void()> callback) override { onChange = std::move(callback); }
    std::function<void()> onChange;
};

class FakeStandardDirectoryProvider : public StandardDirectoryProvider {
public:
    std::optional<Url> location(StandardDirectory) const override { return std::nullopt; }
    bool isAccessibleDirectory(const Url&) const override { return false; }
};

}  // namespace tavrin::testing
