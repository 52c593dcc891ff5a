#pragma once
// File, folder and application search by name through a file metadata
// engine (the desktop's indexer or our crawler).
//
// A search turns the query, the name terms, the matching alias texts and the
// filter's conditions into one engine query (names: the query, the alias
// texts and the terms, at most 32, "*" and "?" removed, any of them
// contained in the name; kind, extensions, size bounds, date range, every
// required tag, last use), runs it on the worker executor and answers in two
// stages: an early batch of at most 8 items as soon as the engine has
// something (tried 20 ms after the start and then every 10 ms, at most 18
// times, and at every batch the engine hands over), then one final batch of
// at most 250 items plus alias matches when the engine is done, or at the
// 1.8 s deadline with the early batch (or nothing), whichever comes first.
// The items come from the name result conversion.
//
// Folders searched: the filter's location roots when it names any, else the
// default locations followed by `scopes`, each once. Extensions that are not
// [a-z0-9]{1,16} (an AI path may hand over anything) are not passed on; a
// filter whose extensions are all such finds nothing.
//
// Every start and cancel ends the previous search: its engine run is
// cancelled and nothing of it reaches a completion again.
// Main thread only; the engine runs on `workExecutor`.

#include "core/async/Clock.h"
#include "core/async/Executor.h"
#include "platform/files/FileMetadataIndex.h"
#include "sources/files/SpotlightNameSearchProvider.h"

#include <memory>
#include <optional>
#include <set>

namespace tavrin {

class MetadataNameSearchProvider final : public SpotlightNameSearchProvider {
public:
    struct Options {
        std::shared_ptr<platform::FileMetadataIndex> engine;
        Executor* mainExecutor = nullptr;
        Executor* workExecutor = nullptr;
        Clock* clock = nullptr;
        // The home folder and the folders applications are installed in.
        std::vector<Url> defaultLocations;
    };

    explicit MetadataNameSearchProvider(Options options);
    ~MetadataNameSearchProvider() override;

    void search(std::string_view query, const std::vector<Url>& scopes, const std::vector<std::string>& excludedPaths,
                const LocalItemFilter* filter, const AliasesByID& aliases, const std::vector<std::string>& nameTerms,
                Completion completion) override;
    void cancel() override;

    // Keys whose aliases match `query` with a score of at least 800.
    static std::set<std::string> aliasMatchedKeys(std::string_view query, const AliasesByID& aliases);
    // The alias texts (as written) that match `query` (two characters or
    // more) with a score of at least 800, in dictionary order.
    static std::vector<std::string> matchingAliasTexts(std::string_view query, const AliasesByID& aliases);
    // The names the engine looks for: `query` then `terms`, first of each
    // kept, at most 32, "*" and "?" removed, empty ones dropped. An empty
    // answer means a name condition that nothing meets.
    static std::vector<std::string> nameAlternatives(std::string_view query, const std::vector<std::string>& terms);
    // The engine query of a search, none when there is nothing to look for.
    static std::optional<platform::FileMetadataQuery> metadataQuery(std::string_view cleanedQuery,
                                                                    const std::vector<std::string>& nameTexts,
                                                                    const LocalItemFilter* filter);

    struct Run;
    struct State;

private:
    Options options_;
    std::shared_ptr<State> state_;
};

}  // namespace tavrin
