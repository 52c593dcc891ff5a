#pragma once
// Content mode: files whose text holds the typed words, through a file
// metadata engine (the desktop's indexer or our crawler).
//
// A search looks in the default locations and `scopes` for regular files
// named *.txt, *.md, *.markdown, *.rtf, *.docx, *.odt or *.pdf whose text contains
// the cleaned query (compared literally: "*", "?" and "\" are plain
// characters), and answers once: when the engine is done, or after 5 s with
// what it gathered by then. Hits outside the locations, in excluded places,
// inside application bundles, folders and files that no longer exist are
// dropped; at most 60 items, in natural file-name order, each with a
// snippet of its text around the hit (ContentHitSnippet).
//
// Every start and cancel ends the previous search: its engine run is
// cancelled and its completion is never called.
// Main thread only; the engine runs on `workExecutor`.

#include "core/async/Clock.h"
#include "core/async/Executor.h"
#include "platform/files/FileMetadataIndex.h"
#include "sources/files/SpotlightContentSearchProvider.h"

#include <array>
#include <memory>

namespace tavrin {

inline constexpr std::array<std::string_view, 7> contentSearchExtensions = {"txt",  "md",  "markdown", "rtf",
                                                                            "docx", "odt", "pdf"};

class MetadataContentSearchProvider final : public SpotlightContentSearchProvider {
public:
    struct Options {
        std::shared_ptr<platform::FileMetadataIndex> engine;
        Executor* mainExecutor = nullptr;
        Executor* workExecutor = nullptr;
        Clock* clock = nullptr;
        std::vector<Url> defaultLocations;
    };

    explicit MetadataContentSearchProvider(Options options);
    ~MetadataContentSearchProvider() override;

    void search(std::string_view text, const std::vector<Url>& scopes, const std::vector<std::string>& excludedPaths,
                Completion completion) override;
    void cancel() override;

    // The items of the gathered hits, as the finish step makes them.
    static std::vector<ContentIndexedItem> contentItems(std::vector<platform::FileMetadataHit> hits,
                                                        std::string_view cleanedText,
                                                        const std::vector<Url>& defaultLocations,
                                                        const std::vector<Url>& scopes,
                                                        const std::vector<std::string>& excludedPaths);

    struct Run;
    struct State;

private:
    Options options_;
    std::shared_ptr<State> state_;
};

}  // namespace tavrin
