// The application purpose table over the model: rows, the one request in
// flight, drafts per application, saving, deleting and their status lines.

#include "settings/ApplicationPurposeTable.h"

#include "support/model/ModelHarness.h"

#include <gtest/gtest.h>

namespace tavrin::settings {
namespace {

using testing::ModelHarness;
using Button = ApplicationPurposeTable::Detail::Button;

// An opened table over three applications: one with a built-in purpose and two without any. Tests
// drive it by selecting a row, setting a reply, acting and then pumping.
struct Table {
    ModelHarness h;
    std::unique_ptr<ApplicationPurposeTable> table;
    int changes = 0;
    Table() {
        h.applicationLocator->add("md.obsidian", "Obsidian");
        h.applicationLocator->add("org.example.cutter", "剪辑器");
        h.applicationLocator->add("org.example.sheets", "表格");
        table = std::make_unique<ApplicationPurposeTable>(h.model(), h.main);
        table->onChange = [this] { ++changes; };
        table->open();
        // The tests read the rows right after construction, so the queued loading has to finish
        // here.
        h.pump();
    }
    // The id must belong to a listed row, since the search result is dereferenced directly.
    const ApplicationPurposeTable::Row& row(const std::string& id) {
        return *std::ranges::find(table->rows(), id, &ApplicationPurposeTable::Row::id);
    }
    // Sets what the chat answers next, as a single piece, and clears any earlier outcome. Call it
    // before the request is pumped.
    void reply(std::string json) {
        h.chat->outcome = {};
        h.chat->pieces = {std::move(json)};
    }
};

TEST(ApplicationPurposeTable, ADraftIsReviewedThenSavedAndTheSavedPurposeDeleted) {
    Table t;
    ASSERT_EQ(t.table->rows().size(), 3u);
    EXPECT_EQ(t.row("app:md.obsidian").origin, SearchAppModel::ApplicationPurposeOrigin::builtIn);
    t.table->select("app:md.obsidian");
    // A built-in purpose needs no draft and cannot be deleted, so the row offers no button.
    EXPECT_EQ(t.table->detail()->button, Button::none);

    t.table->select("app:org.example.cutter");
    // A copy, taken again after each step, so that every check reads the state as it was at that
    // moment.
    auto detail = *t.table->detail();
    EXPECT_EQ(detail.nameToSend, "剪辑器");
    EXPECT_EQ(detail.button, Button::send);
    EXPECT_TRUE(detail.sendEnabled);

    t.reply("{\"title\":\"剪辑视频\",\"phrases\":[\"剪视频\",\"加字幕\"]}");
    t.table->requestDraft();
    t.h.pump();
    ASSERT_EQ(t.h.chat->requests.size(), 1u);
    // The last message sent holds the application's name and nothing else.
    EXPECT_EQ(t.h.chat->requests[0].back().content, "剪辑器");
    detail = *t.table->detail();
    ASSERT_TRUE(detail.draft);
    // The phrases are joined with "、" inside full-width brackets after the title.
    EXPECT_EQ(ApplicationPurposeTable::draftText(*detail.draft), "剪辑视频（剪视频、加字幕）");
    EXPECT_EQ(detail.status, "请确认后再保存。用途只作为功能相关建议，不会压过准确名称。");
    // Each row shows only its own draft and status.
    t.table->select("app:org.example.sheets");
    EXPECT_FALSE(t.table->detail()->draft);
    EXPECT_FALSE(t.table->detail()->status);

    t.table->select("app:org.example.cutter");
    // Saving acts on the selected row, so the cutter is selected again first. Its draft outlived
    // the visit to the other row.
    t.table->saveDraft();
    t.h.pump();
    EXPECT_EQ(t.row("app:org.example.cutter").origin, SearchAppModel::ApplicationPurposeOrigin::saved);
    EXPECT_EQ(t.table->selectedID(), "app:org.example.cutter");
    detail = *t.table->detail();
    EXPECT_FALSE(detail.draft);
    EXPECT_EQ(detail.status, "已保存到本机。");
    EXPECT_EQ(detail.button, Button::deleteSaved);

    t.table->deleteSaved();
    t.h.pump();
    // Deleting takes the row back to having no purpose: the dash returns and the "saved" status
    // goes as well.
    EXPECT_EQ(t.row("app:org.example.cutter").origin, SearchAppModel::ApplicationPurposeOrigin::unregistered);
    EXPECT_EQ(t.row("app:org.example.cutter").purpose, "—");
    EXPECT_FALSE(t.table->detail()->status);
}

TEST(ApplicationPurposeTable, FailuresDiscardsAndClosingLeaveNothingBehind) {
    Table t;
    t.table->select("app:org.example.cutter");
    t.reply("{\"title\":\"剪辑视频\",\"phrases\":[\"剪视频\"]}");
    t.table->requestDraft();
    t.h.pump();
    ASSERT_TRUE(t.table->detail()->draft);
    // Asking again drops the waiting draft first; the failure leaves none.
    t.reply("not json at all");
    t.table->requestDraft();
    t.h.pump();
    EXPECT_FALSE(t.table->detail()->draft);
    EXPECT_EQ(t.table->detail()->status, "模型服务返回了无法识别的响应。");
    // A failed request leaves the button on, so the user can try again.
    EXPECT_TRUE(t.table->detail()->sendEnabled);

    t.reply("{\"title\":\"剪辑视频\",\"phrases\":[\"剪视频\"]}");
    t.table->requestDraft();
    t.h.pump();
    t.table->discardDraft();
    EXPECT_FALSE(t.table->detail()->draft);
    EXPECT_FALSE(t.table->detail()->status);
    // Discarding happens before any save, so the store must hold no record.
    EXPECT_TRUE(t.h.model().services().userApplicationPurposeStore->records.get().empty());

    // A reply arriving after the table closed is dropped; reopening starts empty.
    t.h.chat->beforePiece = [&](std::size_t) { t.table->close(); };
    // The reply set above is still valid JSON, so a table that ignored its closing would get a
    // draft from it. The hook closes the table during the pump, just before the piece arrives.
    t.table->requestDraft();
    t.h.pump();
    // Removed so that no later reply closes the table again.
    t.h.chat->beforePiece = nullptr;
    t.table->open();
    t.h.pump();
    EXPECT_FALSE(t.table->selectedID());
    // Selecting the same row again would show a draft or status kept from before the closing.
    t.table->select("app:org.example.cutter");
    EXPECT_FALSE(t.table->detail()->draft);
    EXPECT_FALSE(t.table->detail()->status);
}

}  // namespace
}  // namespace tavrin::settings
