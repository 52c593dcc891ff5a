// The settings window's edits that the model keeps in step with its own
// state: the user's web search engines (the engine of web mode may be the
// one edited or deleted), clearing the usage learning and clearing the pins.

#include "model/SearchAppModel.h"

#include "core/results/ResultIdPrefix.h"

#include "sources/web/WebSearchEngineStoreError.h"

namespace tavrin {

std::optional<std::string> SearchAppModel::saveCustomWebSearchEngine(std::optional<std::string> id, std::string title,
                                                                     std::string urlTemplate) {
    auto& store = *services_.webSearchEngineStore;
    auto& localization = environment_.localization;
    if (!id) {
        auto added = store.addCustomEngine(title, urlTemplate);
        if (!added) return localization.localizedComposite(describe(added.error()));
        setWebEngine(*added);
        notify("已添加自定义搜索引擎");
        return std::nullopt;
    }
    auto updated = store.updateCustomEngine(*id, title, urlTemplate);
    if (!updated) return localization.localizedComposite(describe(updated.error()));
    if (state_.webEngine.get().id == *id) setWebEngine(*updated);
    notify("已更新自定义搜索引擎");
    return std::nullopt;
}

std::optional<std::string> SearchAppModel::deleteCustomWebSearchEngine(const WebSearchEngine& engine) {
    auto& localization = environment_.localization;
    if (engine.isBuiltIn) return localization.localized("内置搜索引擎不能删除。");
    if (auto deleted = services_.webSearchEngineStore->deleteCustomEngine(engine.id); !deleted) {
        return localization.localizedComposite(describe(deleted.error()));
    }
    if (state_.webEngine.get().id == engine.id) setWebEngine(WebSearchEngine::defaultEngine());
    notify("已删除自定义搜索引擎");
    return std::nullopt;
}

// The store belongs to the model, which therefore stays while the store
// clears (one file removal).
Task<void> SearchAppModel::clearUsageLearning(std::weak_ptr<SearchAppModel> model) {
    auto self = model.lock();
    if (!self) co_return;
    const auto cleared = co_await self->services_.usageStore->clear();
    if (self->state_.usageRecordCount.get() != 0) self->state_.usageRecordCount.set(0);
    if (!cleared) {
        self->notify("无法清除本地使用学习数据：" + platform::describe(cleared.error()));
        co_return;
    }
    self->notify("本地使用学习数据已清除");
}

void SearchAppModel::clearPinnedResults() {
    const auto cleared = services_.pinnedResultStore->clear();
    if (!state_.query.get().empty()) scheduleSearch(true);
    if (!cleared) {
        notify("无法清除固定结果：" + platform::describe(cleared.error()));
        return;
    }
    notify("固定结果已清除");
}

}  // namespace tavrin
