#pragma once
// The web page's engine part: the engines the picker offers (built-in ones
// first, then the user's own in the store's order), the rows of the user's
// engines, and the editor that adds or changes one of them. Adding,
// changing and deleting go through the search model, which checks the
// name and the template, keeps the selection right and announces the
// result in the palette; the editor only keeps its fields and the message
// the model returned. Main thread only.

#include "core/websearch/WebSearchEngine.h"

#include <optional>
#include <string>
#include <vector>

namespace tavrin {
class SearchAppModel;
}

namespace tavrin::settings {

struct WebEngineRow {
    WebSearchEngine engine;
    bool inUse = false;  // "正在使用"

    bool operator==(const WebEngineRow&) const = default;
};

// The picker's engines, and the index of the model's engine among them
// (none when it is not offered, for instance a stale custom id).
struct WebEnginePicker {
    std::vector<WebSearchEngine> engines;
    std::optional<std::size_t> selected;

    bool operator==(const WebEnginePicker&) const = default;
};

WebEnginePicker webEnginePicker(const std::vector<WebSearchEngine>& customEngines, const WebSearchEngine& current);
std::vector<WebEngineRow> webEngineRows(const std::vector<WebSearchEngine>& customEngines,
                                        const WebSearchEngine& current);

class WebEngineEditor {
public:
    const std::optional<std::string>& editingID() const { return editingID_; }
    const std::string& draftTitle() const { return draftTitle_; }
    const std::string& draftTemplate() const { return draftTemplate_; }
    const std::optional<std::string>& validationMessage() const { return validationMessage_; }
    // "编辑自定义搜索" while editing, else "添加自定义搜索".
    std::string header() const;
    // "保存修改" while editing, else "添加并选用".
    std::string saveTitle() const;

    void setDraftTitle(std::string title) { draftTitle_ = std::move(title); }
    void setDraftTemplate(std::string urlTemplate) { draftTemplate_ = std::move(urlTemplate); }

    // Saves the fields through the model; on success the editor starts
    // over, on failure it keeps everything and shows the message.
    void save(SearchAppModel& model);
    void cancel() { reset(); }
    void edit(const WebSearchEngine& engine);
    // Deletes at once; deleting the engine being edited starts over.
    void remove(SearchAppModel& model, const WebSearchEngine& engine);
    void reset();

private:
    std::optional<std::string> editingID_;
    std::string draftTitle_;
    std::string draftTemplate_;
    std::optional<std::string> validationMessage_;
};

}  // namespace tavrin::settings
