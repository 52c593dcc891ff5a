#pragma once
// Fakes of the command-mode, snippet, settings-pane and bookmark services
// that answer nothing. Callbacks the model installs are kept so a test can
// fire them.

#include "core/async/Clock.h"
#include "sources/bookmarks/BrowserBookmarkLibrarySearching.h"
#include "sources/bookmarks/BrowserBookmarkReadStatus.h"
#include "sources/commands/MenuCommandProvider.h"
#include "sources/commands/SnippetInsertionCoordinator.h"
#include "sources/commands/SnippetStore.h"
#include "sources/commands/SystemSettingsCatalog.h"

namespace tavrin::testing {

class FakeSystemSettingsCatalog : public SystemSettingsCatalog {
public:
    Task<std::vector<SearchResultItem>> search(std::string query, std::size_t) override {
        searchedQueries.push_back(query);
        co_return rows;
    }
    // Answers `recommended`; `beforeRecommending` runs first, so a test can
    // change something while the panes are looked up.
    Task<std::vector<SearchResultItem>> recommendedResults(std::vector<CloudSystemSettingID>, std::size_t) override {
        if (beforeRecommending) beforeRecommending();
        co_return recommended;
    }
    Task<std::size_t> loadPanels() override {
        ++loadCount;
        co_return 0;
    }
    std::vector<SearchResultItem> rows;  // every search answers these
    std::vector<std::string> searchedQueries;
    int loadCount = 0;
    std::vector<SearchResultItem> recommended;
    std::function<void()> beforeRecommending;
};

class FakeMenuCommandProvider : public MenuCommandProvider {
public:
    std::vector<MenuCommand> matchingCommands(std::string_view query) override {
        matchedQueries.emplace_back(query);
        return commands;
    }
    bool accessibilityStatus() const override { return accessible; }
    bool execute(std::int32_t, const std::vector<std::string>&) override { return false; }
    std::vector<MenuCommand> commands;  // every match answers these
    std::vector<std::string> matchedQueries;
    bool accessible = false;
    void setOnCommandsUpdated(std::function<void()> callback) override { onCommandsUpdated = std::move(callback); }
    std::function<void()> onCommandsUpdated;
};

class FakeSnippetInsertion : public SnippetInsertionCoordinator {
public:
    Task<std::optional<std::string>> insert(std::string) override { co_return std::nullopt; }
};

class FakeBookmarkLibrary : public BrowserBookmarkLibrarySearching, public BrowserBookmarkReadStatus {
public:
    Task<std::vector<SearchResultItem>> search(std::string query) override {
        searchedQueries.push_back(query);
        co_return rows;
    }
    // Answers `planRows` once `planDelay` has passed on `clock` (at once
    // without a clock). It answers even when the caller was cancelled
    // meanwhile, so the caller's own staleness checks are what a test sees.
    Task<std::vector<SearchResultItem>> search(BrowserBookmarkSearchPlan plan) override {
        searchedPlans.push_back(plan);
        if (clock) co_await clock->sleep(planDelay);
        co_return planRows;
    }
    Task<std::vector<SearchResultItem>> searchCloudUnderstood(std::string text) override {
        searchedQueries.push_back(text);
        co_return rows;
    }
    const std::optional<BrowserBookmarkSearchIndex>& searchIndex() const override { return index; }
    std::optional<BrowserBookmarkReadProblem> readProblem() const override { return problem; }
    void setKeyringPromptsAllowed(bool allowed) override {
        promptsAllowed.push_back(allowed);
        if (onPromptsAllowed) onPromptsAllowed(allowed);
    }
    std::function<void(bool)> onPromptsAllowed;
    Task<void> readAgain() override {
        ++readsAgain;
        if (onReadAgain) onReadAgain();
        co_return;
    }
    int readsAgain = 0;
    std::function<void()> onReadAgain;  // what a read again finds, set by the test
    std::optional<BrowserBookmarkReadProblem> problem;  // what readProblem() answers
    std::vector<bool> promptsAllowed;                   // every call, in order
    std::vector<SearchResultItem> rows;  // every search answers these
    std::vector<std::string> searchedQueries;
    std::optional<BrowserBookmarkSearchIndex> index;  // what searchIndex() answers
    std::vector<SearchResultItem> planRows;  // every plan search answers these
    std::vector<BrowserBookmarkSearchPlan> searchedPlans;
    Clock* clock = nullptr;
    Clock::Duration planDelay{};
    std::optional<Url> currentURL(const SearchResultItem&) const override { return std::nullopt; }
    void setOnCatalogChange(std::function<void()> callback) override { onCatalogChange = std::move(callback); }
    std::function<void()> onCatalogChange;
};

}  // namespace tavrin::testing
