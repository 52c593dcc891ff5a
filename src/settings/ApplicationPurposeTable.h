#pragma once
// The application purpose table of the AI connection page: the rows as
// last loaded, the selected row, the drafts waiting for review, the one
// draft request in flight and the status line of the application it
// belongs to. Opening loads the rows; closing cancels the request and
// forgets everything. A draft request sends only the selected row's title;
// a reply is kept only when the session still waits for it. Saving and
// deleting go through the model's purpose store and reload the rows.
//
// Texts are the Chinese sources (status lines and errors localised when
// drawn). Main thread only; `onChange` is told after every change.

#include "core/async/Executor.h"
#include "core/async/TaskHandle.h"
#include "model/SearchAppModel.h"
#include "sources/apps/ApplicationPurposeDraftSession.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::settings {

class ApplicationPurposeTable {
public:
    using Row = SearchAppModel::ApplicationTableRow;

    // What the detail pane of the selected row shows.
    struct Detail {
        enum class Button { none, send, deleteSaved };
        std::string nameToSend;
        Button button = Button::none;
        bool sendEnabled = false;
        std::optional<ApplicationPurposeDraft> draft;
        std::optional<std::string> status;

        bool operator==(const Detail&) const = default;
    };

    ApplicationPurposeTable(SearchAppModel& model, Executor& mainExecutor);
    ~ApplicationPurposeTable();
    ApplicationPurposeTable(const ApplicationPurposeTable&) = delete;
    ApplicationPurposeTable& operator=(const ApplicationPurposeTable&) = delete;

    std::function<void()> onChange;

    void open();
    void close();
    bool isOpen() const { return open_; }

    const std::vector<Row>& rows() const { return rows_; }
    const std::optional<std::string>& selectedID() const { return selectedID_; }
    void select(std::optional<std::string> id);
    // The pane of the selected row; nothing without a selection.
    std::optional<Detail> detail() const;

    void requestDraft();
    void saveDraft();
    void discardDraft();
    void deleteSaved();

    static std::string originLabel(SearchAppModel::ApplicationPurposeOrigin origin);
    // "模型建议：<title>（<phrase>、<phrase>）"
    static std::string draftText(const ApplicationPurposeDraft& draft);

private:
    const Row* selectedRow() const;
    void reload();
    void setStatus(const std::string& id, std::string text);
    void clearStatus(const std::string& id);
    void changed();

    SearchAppModel& model_;
    Executor& main_;
    bool open_ = false;
    std::vector<Row> rows_;
    std::optional<std::string> selectedID_;
    ApplicationPurposeDraftSession session_;
    TaskHandle requestTask_;
    TaskHandle loadTask_;
    std::optional<std::string> status_;
    std::optional<std::string> statusApplicationID_;
    // Tasks hold this weakly: a reply after the table is gone does nothing.
    std::shared_ptr<ApplicationPurposeTable*> alive_ = std::make_shared<ApplicationPurposeTable*>(this);
};

}  // namespace tavrin::settings
