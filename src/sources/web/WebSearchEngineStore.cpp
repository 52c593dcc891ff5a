/*
 * Keeps the user's own search engines in memory and mirrors them to a JSON file. Construction
 * loads the file; add, update and delete then work on a copy of the list, which one shared step
 * publishes and saves. A flag set while loading blocks these changes as long as a damaged file
 * could not be copied aside, since a save would destroy the sole copy of its data. Built-in
 * engines take part in lookups but are not stored.
 */
#include "sources/web/WebSearchEngineStore.h"

#include "core/base/Uuid.h"
#include "core/text/NaturalOrder.h"
#include "core/files/DataFolders.h"

#include <algorithm>

namespace tavrin {
namespace {

// Titles are ordered the way the Chinese interface lists names (Latin
// letters ignoring case, digits by value, Chinese by pinyin), whatever the
// process locale is; a POSIX locale would put every capital first.
constexpr std::string_view titleOrderLocale = "zh_Hans_CN";

std::filesystem::path storeFolder(const std::optional<std::filesystem::path>& directory) {
    return directory ? *directory : platform::DataFolders::fromEnvironment().tavrinSupport();
}

constexpr std::string_view preservedAndCopiedMessage = "自定义搜索引擎读取失败，已把原文件备份为 .broken，没有覆盖。";

}  // namespace

WebSearchEngineStore::WebSearchEngineStore(std::optional<std::filesystem::path> directory)
    : file_(storeFolder(directory) / fileName) {
    load();
}

void WebSearchEngineStore::sortByTitle(std::vector<WebSearchEngine>& engines) const {
    // Engines whose titles compare equal keep their relative order.
    std::stable_sort(engines.begin(), engines.end(), [](const WebSearchEngine& a, const WebSearchEngine& b) {
        return localizedStandardCompare(a.title, b.title, titleOrderLocale) < 0;
    });
}

void WebSearchEngineStore::load() {
    // The check covers the entire array, so one entry that does not decode turns the whole file
    // away. It also makes the dereference in the loop below valid.
    const auto read = file_.read([](const nlohmann::json& array) {
        return std::all_of(array.begin(), array.end(), [](const nlohmann::json& entry) { return WebSearchEngine::fromJson(entry).has_value(); });
    });
    using State = web_detail::StoreFileRead::State;
    // Once the damaged file is kept aside, a new one may be written.
    preservingUnreadableFile_ = read.state == State::preserved && !read.copiedAside;
    if (read.state == State::preserved) {
        statusMessage_.set(std::string(read.copiedAside ? preservedAndCopiedMessage
                                                        : describe(WebSearchEngineStoreError::unreadableFilePreserved)));
        // The list is emptied even when the file stays in place, so nothing from it is offered for
        // searching.
        customEngines_.set({});
        return;
    }
    statusMessage_.set(std::nullopt);
    if (read.state == State::missing) return;
    std::vector<WebSearchEngine> accepted;
    for (const nlohmann::json& entry : read.array) {
        const WebSearchEngine decoded = *WebSearchEngine::fromJson(entry);
        // Entries marked as built-in are ignored, as those engines come from builtInEngines().
        if (decoded.isBuiltIn) continue;
        // Decoding alone is not enough: the entry goes through the same factory as user input. One
        // that it refuses is left out of the list, and so also of the next save. The order of the
        // file is kept.
        if (auto engine = WebSearchEngine::customEngine(decoded.id, decoded.title, decoded.urlTemplate)) {
            accepted.push_back(std::move(*engine));
        }
    }
    customEngines_.set(std::move(accepted));
}

std::expected<void, WebSearchEngineStoreFailure> WebSearchEngineStore::save() {
    // Writing now would replace the damaged file while no copy of it exists.
    if (preservingUnreadableFile_) return std::unexpected(WebSearchEngineStoreError::unreadableFilePreserved);
    nlohmann::json array = nlohmann::json::array();
    for (const WebSearchEngine& engine : customEngines_.get()) array.push_back(engine.toJson());
    if (auto written = file_.write(array); !written) return std::unexpected(written.error());
    return {};
}

std::optional<WebSearchEngine> WebSearchEngineStore::engine(std::string_view id) const {
    // Built-in engines are searched first and win if an id occurs in both lists. The result is a
    // copy, independent of later changes to the list.
    for (const auto* list : {&builtInEngines(), &customEngines_.get()}) {
        const auto found = std::find_if(list->begin(), list->end(), [&](const WebSearchEngine& e) { return e.id == id; });
        if (found != list->end()) return *found;
    }
    return std::nullopt;
}

std::expected<WebSearchEngine, WebSearchEngineStoreFailure> WebSearchEngineStore::addCustomEngine(std::string_view title,
                                                                                                 std::string_view urlTemplate) {
    if (preservingUnreadableFile_) return std::unexpected(WebSearchEngineStoreError::unreadableFilePreserved);
    // The random id keeps engines with equal titles apart. The factory checks the input before the
    // list is touched, so a refusal changes nothing.
    auto engine = WebSearchEngine::customEngine("custom:" + Uuid::random().toString(), title, urlTemplate);
    if (!engine) return std::unexpected(engine.error());
    std::vector<WebSearchEngine> next = customEngines_.get();
    next.push_back(*engine);
    sortByTitle(next);
    if (auto saved = commit(std::move(next)); !saved) return std::unexpected(saved.error());
    return *engine;
}

std::expected<WebSearchEngine, WebSearchEngineStoreFailure> WebSearchEngineStore::updateCustomEngine(std::string_view id,
                                                                                                    std::string_view title,
                                                                                                    std::string_view urlTemplate) {
    if (preservingUnreadableFile_) return std::unexpected(WebSearchEngineStoreError::unreadableFilePreserved);
    const auto& engines = customEngines_.get();
    const auto found = std::find_if(engines.begin(), engines.end(), [&](const WebSearchEngine& e) { return e.id == id; });
    if (found == engines.end()) return std::unexpected(WebSearchEngineStoreError::notFound);
    auto engine = WebSearchEngine::customEngine(id, title, urlTemplate);
    if (!engine) return std::unexpected(engine.error());
    // The iterator belongs to the published list and cannot be used on the copy, so its position
    // is carried over as an index. Sorting comes after the replacement because the new title may
    // move the entry.
    const auto index = static_cast<std::size_t>(found - engines.begin());
    std::vector<WebSearchEngine> next = engines;
    next[index] = *engine;
    sortByTitle(next);
    if (auto saved = commit(std::move(next)); !saved) return std::unexpected(saved.error());
    return *engine;
}

std::expected<void, WebSearchEngineStoreFailure> WebSearchEngineStore::deleteCustomEngine(std::string_view id) {
    const auto& engines = customEngines_.get();
    // Deleting an unknown id succeeds without a write, even while an unreadable file is being
    // preserved, since nothing would change.
    if (std::none_of(engines.begin(), engines.end(), [&](const WebSearchEngine& e) { return e.id == id; })) return {};
    if (preservingUnreadableFile_) return std::unexpected(WebSearchEngineStoreError::unreadableFilePreserved);
    std::vector<WebSearchEngine> next = engines;
    std::erase_if(next, [&](const WebSearchEngine& e) { return e.id == id; });
    return commit(std::move(next));
}

std::expected<void, WebSearchEngineStoreFailure> WebSearchEngineStore::commit(std::vector<WebSearchEngine> engines) {
    // The list must be set before the save, which reads it back from customEngines_. Callers test
    // the preserving flag themselves, because the result of the save is dropped here and its
    // refusal would not reach them.
    customEngines_.set(std::move(engines));
    // A write the disk refuses stays pending and is written once the disk
    // takes it; the application tells the user about the refusal. The
    // change stands meanwhile, so it is not lost with the run.
    (void)save();
    return {};
}

}  // namespace tavrin
