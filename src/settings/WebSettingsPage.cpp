/*
 * Turns the engine lists and the current engine into what the page shows, and runs the form for
 * adding or changing a custom engine. Whether editingID_ holds an id decides the mode: it picks
 * both labels and goes to the model with the drafts on saving, empty meaning a new engine.
 */
#include "settings/WebSettingsPage.h"

#include "model/SearchAppModel.h"

namespace tavrin::settings {

WebEnginePicker webEnginePicker(const std::vector<WebSearchEngine>& customEngines, const WebSearchEngine& current) {
    WebEnginePicker picker;
    picker.engines = WebSearchEngine::builtIns();
    picker.engines.insert(picker.engines.end(), customEngines.begin(), customEngines.end());
    // Built-in engines come first, so on equal ids the built-in one is selected. With no match
    // `selected` stays empty.
    for (std::size_t i = 0; i < picker.engines.size(); ++i) {
        if (picker.engines[i].id == current.id) {
            picker.selected = i;
            break;
        }
    }
    return picker;
}

std::vector<WebEngineRow> webEngineRows(const std::vector<WebSearchEngine>& customEngines,
                                        const WebSearchEngine& current) {
    std::vector<WebEngineRow> rows;
    for (const WebSearchEngine& engine : customEngines) rows.push_back({engine, engine.id == current.id});
    return rows;
}

std::string WebEngineEditor::header() const { return editingID_ ? "编辑自定义搜索" : "添加自定义搜索"; }

std::string WebEngineEditor::saveTitle() const { return editingID_ ? "保存修改" : "添加并选用"; }

void WebEngineEditor::save(SearchAppModel& model) {
    validationMessage_ = model.saveCustomWebSearchEngine(editingID_, draftTitle_, draftTemplate_);
    // No message from the model means the save went through. Otherwise the id and drafts stay, so
    // the user can correct them and save again.
    if (!validationMessage_) reset();
}

void WebEngineEditor::edit(const WebSearchEngine& engine) {
    editingID_ = engine.id;
    draftTitle_ = engine.title;
    draftTemplate_ = engine.urlTemplate;
    validationMessage_.reset();
}

void WebEngineEditor::remove(SearchAppModel& model, const WebSearchEngine& engine) {
    validationMessage_ = model.deleteCustomWebSearchEngine(engine);
    if (editingID_ == engine.id) reset();
}

void WebEngineEditor::reset() {
    editingID_.reset();
    draftTitle_.clear();
    draftTemplate_.clear();
    validationMessage_.reset();
}

}  // namespace tavrin::settings
