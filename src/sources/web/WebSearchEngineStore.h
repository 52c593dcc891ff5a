#pragma once
// The user's own web search engines and their file
// "web-search-engines-v1.json" (a JSON array of engine records, by default in
// the "Tavrin" data folder).
//
// Every engine stored passes `WebSearchEngine::customEngine`; the list is
// kept sorted by title in natural order after every add and update (not
// after loading, which keeps the file's order). Loading drops entries marked
// built-in or failing validation and gives entries with a foreign id a new
// "custom:" id.
//
// A file that cannot be read or decoded is kept: it is set aside as a
// numbered "web-search-engines-v1.json.broken" copy, `statusMessage` says
// so and the list starts empty (web search uses the built-in engines; the
// application tells the user where the copy is). When that copy cannot be
// made the file stays and every change is refused with
// `unreadableFilePreserved` until the next launch, so the user's file is
// never replaced by an empty list. A missing file is simply an empty list.
//
// Changes are written at once (atomically, mode 0600). A change whose write
// the disk refuses stands in memory, and its write stays pending until the
// disk takes it (platform::writeFileAtomicallyOrLater).
//
// Main thread only; observers of `customEngines` run inside the change.

#include "core/observation/Observable.h"
#include "core/websearch/WebSearchEngine.h"
#include "sources/web/StoreFile_p.h"
#include "sources/web/WebSearchEngineStoreError.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class WebSearchEngineStore {
public:
    static constexpr std::string_view fileName = "web-search-engines-v1.json";

    // Loads at once. Without a folder, the "Tavrin" folder under
    // $XDG_DATA_HOME is used.
    explicit WebSearchEngineStore(std::optional<std::filesystem::path> directory = std::nullopt);

    const std::vector<WebSearchEngine>& customEngines() const { return customEngines_.get(); }
    Observable<std::vector<WebSearchEngine>>& customEnginesObservable() { return customEngines_; }
    // A sentence for the user when the file could not be read; none otherwise.
    Observable<std::optional<std::string>>& statusMessage() { return statusMessage_; }
    const std::filesystem::path& fileURL() const { return file_.path(); }

    static const std::vector<WebSearchEngine>& builtInEngines() { return WebSearchEngine::builtIns(); }

    // Built-in engines first, then the custom ones; exact id comparison.
    std::optional<WebSearchEngine> engine(std::string_view id) const;

    std::expected<WebSearchEngine, WebSearchEngineStoreFailure> addCustomEngine(std::string_view title, std::string_view urlTemplate);
    std::expected<WebSearchEngine, WebSearchEngineStoreFailure> updateCustomEngine(std::string_view id, std::string_view title,
                                                                                  std::string_view urlTemplate);
    // Removes every custom engine with this id; an unknown id changes and
    // writes nothing.
    std::expected<void, WebSearchEngineStoreFailure> deleteCustomEngine(std::string_view id);

    // Reads the file again (see above).
    void load();
    std::expected<void, WebSearchEngineStoreFailure> save();

    // Whether an unreadable file is being kept and changes are refused.
    bool isPreservingUnreadableFile() const { return preservingUnreadableFile_; }

private:
    // Shows `engines`, writes them, and shows the previous list again when
    // the write fails.
    std::expected<void, WebSearchEngineStoreFailure> commit(std::vector<WebSearchEngine> engines);
    void sortByTitle(std::vector<WebSearchEngine>& engines) const;

    web_detail::StoreFile file_;
    Observable<std::vector<WebSearchEngine>> customEngines_;
    Observable<std::optional<std::string>> statusMessage_;
    bool preservingUnreadableFile_ = false;
};

}  // namespace tavrin
