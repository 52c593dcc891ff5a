/*
 * Keeps the state of the purpose sheet and changes it through short methods that each end by
 * telling onChange. Rows arrive from a load task and drafts from a request task, both run on the
 * main executor. The selection is held as an id and looked up in the current rows, so it survives
 * a reload. Drafts live in the session under the application's id until they are saved, discarded
 * or the sheet closes.
 */
#include "settings/ApplicationPurposeTable.h"

#include "core/async/Spawn.h"
#include "sources/apps/ApplicationPurposeError.h"
#include "sources/apps/UserApplicationPurposeStore.h"

#include <algorithm>

namespace tavrin::settings {

ApplicationPurposeTable::ApplicationPurposeTable(SearchAppModel& model, Executor& mainExecutor)
    : model_(model), main_(mainExecutor) {}

ApplicationPurposeTable::~ApplicationPurposeTable() {
    requestTask_.cancel();
    loadTask_.cancel();
}

std::string ApplicationPurposeTable::originLabel(SearchAppModel::ApplicationPurposeOrigin origin) {
    switch (origin) {
    case SearchAppModel::ApplicationPurposeOrigin::builtIn: return "内置";
    case SearchAppModel::ApplicationPurposeOrigin::saved: return "本机保存";
    case SearchAppModel::ApplicationPurposeOrigin::unregistered: return "未登记";
    }
    // Covers a value outside the enum, which is shown as not registered.
    return "未登记";
}

// Title "邮件" with phrases "收信" and "发信" gives "邮件（收信、发信）"; the separator is added only once some
// text is there. The caller puts the "模型建议：" lead in front.
std::string ApplicationPurposeTable::draftText(const ApplicationPurposeDraft& draft) {
    std::string phrases;
    for (const auto& phrase : draft.phrases) phrases += (phrases.empty() ? "" : "、") + phrase;
    return draft.purposeTitle + "（" + phrases + "）";
}

void ApplicationPurposeTable::changed() {
    if (onChange) onChange();
}

// Closes first, so opening twice starts from a clean state. The listener is told before the load
// starts and can show the open sheet while its rows are still empty.
void ApplicationPurposeTable::open() {
    close();
    open_ = true;
    changed();
    reload();
}

// Cancels both tasks before clearing the state they write to. A new session drops the drafts and
// the wait for a reply together. The listener hears of it last, when all is cleared, and only if
// the sheet was open.
void ApplicationPurposeTable::close() {
    requestTask_.cancel();
    loadTask_.cancel();
    requestTask_ = {};
    loadTask_ = {};
    const bool wasOpen = open_;
    open_ = false;
    rows_.clear();
    selectedID_.reset();
    session_ = {};
    status_.reset();
    statusApplicationID_.reset();
    if (wasOpen) changed();
}

void ApplicationPurposeTable::reload() {
    std::weak_ptr<ApplicationPurposeTable*> weak = alive_;
    auto load = [weak]() -> Task<void> {
        auto alive = weak.lock();
        if (!alive) co_return;
        ApplicationPurposeTable* self = *alive;
        auto rows = co_await self->model_.applicationPurposeTableRows();
        if (weak.expired() || !self->open_) co_return;
        self->rows_ = std::move(rows);
        // The selection is dropped if the fresh rows no longer contain it.
        if (self->selectedID_ && !self->selectedRow()) self->selectedID_.reset();
        self->changed();
    };
    loadTask_ = spawn(main_, std::move(load));
}

// Returns a pointer into rows_, valid only until the rows are replaced. Callers that go on to
// change state or reload copy the id first.
const ApplicationPurposeTable::Row* ApplicationPurposeTable::selectedRow() const {
    if (!selectedID_) return nullptr;
    const auto found = std::ranges::find(rows_, *selectedID_, &Row::id);
    return found == rows_.end() ? nullptr : &*found;
}

void ApplicationPurposeTable::select(std::optional<std::string> id) {
    selectedID_ = std::move(id);
    changed();
}

// A row that can be requested gets the send button even if its purpose is saved; delete is offered
// only for a saved row that cannot be requested. Sending is disabled while any request runs, also
// one for another row.
std::optional<ApplicationPurposeTable::Detail> ApplicationPurposeTable::detail() const {
    const Row* row = selectedRow();
    if (!row) return std::nullopt;
    Detail detail{.nameToSend = row->title};
    if (row->canRequestPurpose) {
        detail.button = Detail::Button::send;
        detail.sendEnabled = !session_.isRequesting();
    } else if (row->origin == SearchAppModel::ApplicationPurposeOrigin::saved) {
        detail.button = Detail::Button::deleteSaved;
    }
    if (auto found = session_.drafts.find(row->id); found != session_.drafts.end()) detail.draft = found->second;
    // There is one status line for the whole table, so it shows only under the application it was
    // set for.
    if (status_ && statusApplicationID_ == row->id) detail.status = status_;
    return detail;
}

void ApplicationPurposeTable::setStatus(const std::string& id, std::string text) {
    status_ = std::move(text);
    statusApplicationID_ = id;
}

void ApplicationPurposeTable::clearStatus(const std::string& id) {
    if (statusApplicationID_ != id) return;
    status_.reset();
    statusApplicationID_.reset();
}

// Starts a request for the selected row. The token ties the reply to this request, and id and
// title are copied because the row may be gone when the reply arrives.
void ApplicationPurposeTable::requestDraft() {
    const Row* row = selectedRow();
    if (!row || !row->canRequestPurpose || session_.isRequesting()) return;
    requestTask_.cancel();
    const std::string id = row->id;
    const std::string title = row->title;
    const Uuid token = session_.beginRequest(id);
    clearStatus(id);
    changed();
    std::weak_ptr<ApplicationPurposeTable*> weak = alive_;
    auto request = [weak, id, title, token]() -> Task<void> {
        auto alive = weak.lock();
        if (!alive) co_return;
        ApplicationPurposeTable* self = *alive;
        // The strong reference is given up before the wait; held across it, the expiry check after
        // the reply could not notice that the table is gone.
        alive.reset();
        auto draft = co_await self->model_.requestApplicationPurposeDraft(title);
        if (weak.expired()) co_return;
        if (draft) {
            // A reply the session refuses changes neither the status nor the view; the same goes
            // for a refused failure below.
            if (!self->session_.acceptDraft(*draft, id, token)) co_return;
            self->setStatus(id, "请确认后再保存。用途只作为功能相关建议，不会压过准确名称。");
        } else {
            if (!self->session_.failRequest(token, id)) co_return;
            self->setStatus(id, draft.error());
        }
        self->changed();
    };
    requestTask_ = spawn(main_, std::move(request));
}

void ApplicationPurposeTable::saveDraft() {
    const Row* row = selectedRow();
    if (!row) return;
    const auto found = session_.drafts.find(row->id);
    if (found == session_.drafts.end()) return;
    const std::string id = row->id;
    const UserApplicationPurposeRecord record{id, found->second.purposeTitle, found->second.phrases};
    // When saving fails, the draft stays in the session and the error is shown, so the user can
    // try again.
    if (auto saved = model_.services().userApplicationPurposeStore->save(record); !saved) {
        setStatus(id, describe(saved.error()));
        changed();
        return;
    }
    // The draft goes only after a successful save. The reload then brings the row's new origin and
    // purpose.
    session_.drafts.erase(id);
    setStatus(id, "已保存到本机。");
    changed();
    reload();
}

// Drops the draft and its status without touching the stored purpose or a running request.
void ApplicationPurposeTable::discardDraft() {
    const Row* row = selectedRow();
    if (!row) return;
    session_.drafts.erase(row->id);
    clearStatus(row->id);
    changed();
}

// Works only on a row with a locally saved purpose. A failed removal leaves the rows and drafts as
// they were and shows the error.
void ApplicationPurposeTable::deleteSaved() {
    const Row* row = selectedRow();
    if (!row || row->origin != SearchAppModel::ApplicationPurposeOrigin::saved) return;
    const std::string id = row->id;
    if (auto removed = model_.services().userApplicationPurposeStore->remove(id); !removed) {
        setStatus(id, describe(removed.error()));
        changed();
        return;
    }
    session_.drafts.erase(id);
    clearStatus(id);
    changed();
    reload();
}

}  // namespace tavrin::settings
