// The web page's engine editor over the search model: the model's checks
// come back as the editor's message and keep the fields; a save starts the
// editor over and selects the new engine; editing and deleting follow the
// rows.

#include "settings/WebSettingsPage.h"

#include "model/SearchAppModel.h"
#include "support/model/ModelHarness.h"

#include <gtest/gtest.h>

namespace tavrin::settings {
namespace {

using testing::ModelHarness;

TEST(WebEngineEditor, RefusedTemplatesKeepTheFields) {
    ModelHarness h;
    h.localization->setLanguage(AppLanguage::zhHans);
    WebEngineEditor editor;
    struct Case {
        const char* title;
        const char* urlTemplate;
        const char* message;
    } cases[] = {
        {"", "", "请输入搜索引擎名称。"},
        {"Plain", "http://p.example.com/?q={query}", "自定义搜索只能使用 HTTPS 地址。"},
        {"Path", "https://p.example.com/{query}", "请把 {query} 放在查询参数值中，例如 ?q={query}。"},
        {"Twice", "https://p.example.com/?q={query}&r={query}", "网址模板必须且只能包含一个 {query}。"},
    };
    for (const Case& c : cases) {
        editor.setDraftTitle(c.title);
        editor.setDraftTemplate(c.urlTemplate);
        editor.save(h.model());
        EXPECT_EQ(editor.validationMessage(), std::optional<std::string>(c.message)) << c.urlTemplate;
        EXPECT_EQ(editor.draftTitle(), c.title);
        EXPECT_EQ(editor.draftTemplate(), c.urlTemplate);
        EXPECT_EQ(editor.header(), "添加自定义搜索");
    }
    EXPECT_TRUE(h.engines->customEngines().empty());
}

TEST(WebEngineEditor, AddEditAndDelete) {
    ModelHarness h;
    h.localization->setLanguage(AppLanguage::zhHans);
    WebEngineEditor editor;
    editor.setDraftTitle("  GitHub \n");
    editor.setDraftTemplate(" https://github.com/search?q={query} ");
    editor.save(h.model());
    EXPECT_FALSE(editor.validationMessage());
    EXPECT_TRUE(editor.draftTitle().empty() && editor.draftTemplate().empty());
    ASSERT_EQ(h.engines->customEngines().size(), 1u);
    const WebSearchEngine github = h.engines->customEngines()[0];
    EXPECT_EQ(github.title, "GitHub");
    EXPECT_EQ(github.urlTemplate, "https://github.com/search?q={query}");
    // The new engine is selected, at the end of the picker, in use in its row.
    const auto picker = webEnginePicker(h.engines->customEngines(), h.state().webEngine.get());
    EXPECT_EQ(picker.engines.size(), WebSearchEngine::builtIns().size() + 1);
    EXPECT_EQ(picker.selected, std::optional<std::size_t>(picker.engines.size() - 1));
    EXPECT_TRUE(webEngineRows(h.engines->customEngines(), h.state().webEngine.get())[0].inUse);

    // Editing the selected engine keeps it selected under its new title.
    editor.edit(github);
    EXPECT_EQ(editor.header(), "编辑自定义搜索");
    EXPECT_EQ(editor.saveTitle(), "保存修改");
    editor.setDraftTitle("GitHub 代码");
    editor.save(h.model());
    EXPECT_FALSE(editor.editingID());
    EXPECT_EQ(h.state().webEngine.get().title, "GitHub 代码");
    EXPECT_EQ(h.state().webEngine.get().id, github.id);

    // Deleting another engine leaves the editor as it is; deleting the one
    // being edited starts it over; the selection falls back to a built-in.
    editor.setDraftTitle("Docs");
    editor.setDraftTemplate("https://docs.example.com/?q={query}");
    editor.save(h.model());
    const WebSearchEngine docs = *std::ranges::find(h.engines->customEngines(), "Docs", &WebSearchEngine::title);
    const WebSearchEngine code = *std::ranges::find(h.engines->customEngines(), github.id, &WebSearchEngine::id);
    editor.edit(code);
    editor.setDraftTitle("half typed");
    editor.remove(h.model(), docs);
    EXPECT_EQ(editor.editingID(), std::optional<std::string>(code.id));
    EXPECT_EQ(editor.draftTitle(), "half typed");
    editor.remove(h.model(), code);
    EXPECT_FALSE(editor.editingID());
    EXPECT_TRUE(editor.draftTitle().empty());
    EXPECT_FALSE(editor.validationMessage());
    EXPECT_TRUE(h.engines->customEngines().empty());
    EXPECT_TRUE(h.state().webEngine.get().isBuiltIn);
    EXPECT_TRUE(webEngineRows(h.engines->customEngines(), h.state().webEngine.get()).empty());
}

}  // namespace
}  // namespace tavrin::settings
