// AI understanding of a local query in the search model, over a scripted
// understanding client on the manual executor, and over the real client
// answered by the loopback peer: what is sent, how each kind of answer is
// applied, and that stale or refused answers change nothing.

#include "ai/cloud/CloudSemanticConnectionClient.h"
#include "ai/cloud/CloudSemanticValidation.h"
#include "core/async/ThreadPool.h"
#include "platform/linux/curl/CurlHttpClient.h"
#include "sources/apps/ApplicationCatalog.h"
#include "sources/commands/SystemSettingsPaneCatalog.h"
#include "support/chatpeer/ChatPeerProcess.h"
#include "support/model/ModelHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <sstream>
#include <thread>

namespace tavrin {

// The states as a failing check shows them.
void PrintTo(const CloudSemanticEnhancementState& state, std::ostream* out) {
    using S = CloudSemanticEnhancementState;
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, S::Applied>) {
                *out << "applied(" << value.summary << ", " << value.resultCount << ")";
            } else if constexpr (std::is_same_v<T, S::NoLocalMatch>) {
                *out << "noLocalMatch(" << value.summary << ")";
            } else if constexpr (std::is_same_v<T, S::NotApplied> || std::is_same_v<T, S::Failed>) {
                *out << (std::is_same_v<T, S::Failed> ? "failed(" : "notApplied(") << value.message << ")";
            } else if constexpr (std::is_same_v<T, S::Requesting>) {
                *out << "requesting";
            } else if constexpr (std::is_same_v<T, S::Cancelled>) {
                *out << "cancelled";
            } else {
                *out << "idle";
            }
        },
        state.value);
}

}  // namespace tavrin

namespace tavrin::testing {
namespace {

using State = CloudSemanticEnhancementState;

std::string stateText(const State& state) {
    std::ostringstream out;
    PrintTo(state, &out);
    return out.str();
}

struct Understanding {
    ModelHarness h;

    Understanding() {
        h.aiConfiguration->cloudSemanticEnabled = true;
        h.aiConfiguration->aiConfiguration = AIConfiguration::defaults(AIProviderKind::deepSeek);
    }

    // The client's answer to `query`: `intentJson` as it would pass the
    // strict decoding and the grounding checks.
    void answer(std::string_view query, std::string_view intentJson) {
        auto intent = decodeIntent(intentJson);
        ASSERT_TRUE(intent) << intentJson;
        auto validated = validateIntent(*intent, makeValidationContext(query).validationContext);
        ASSERT_TRUE(validated) << intentJson;
        h.cloudSemantic->reply = ParsedCloudSemanticResponse{*validated, "m", std::nullopt};
    }

    void ask(std::string query) {
        h.type(std::move(query));
        h.advance(std::chrono::milliseconds(500));
        h.model().requestCloudSemanticEnhancement();
    }

    const State& state() { return h.state().cloudSemanticEnhancementState.get(); }
    std::string target() { return h.model().aiTargetDisplayName(); }
};

// The model over the real understanding client and the loopback peer,
// which answers each request with the reply the test wrote.
struct PeerUnderstanding {
    testing::ChatPeerProcess peer;
    ThreadPool network{1, "test-net"};
    std::unique_ptr<ModelHarness> harness;

    explicit PeerUnderstanding(std::function<void(SearchServices&)> adjust = {}) {
        harness = std::make_unique<ModelHarness>(std::function<void(FakePreferences&)>{}, [&](SearchServices& services) {
            services.cloudSemanticClient = std::make_unique<CloudSemanticConnectionClient>(
                std::make_shared<platform::CurlHttpClient>(), network, std::filesystem::path(TAVRIN_RESOURCE_DIR));
            if (adjust) adjust(services);
        });
        h().aiConfiguration->cloudSemanticEnabled = true;
    }
    ModelHarness& h() { return *harness; }

    // Points the configuration at the peer, which will answer `reply`.
    void answer(std::string_view reply) {
        std::string hex;
        for (const unsigned char c : reply) {
            static constexpr char digits[] = "0123456789abcdef";
            hex += digits[c >> 4];
            hex += digits[c & 0xF];
        }
        h().aiConfiguration->aiConfiguration = {AIProviderKind::ollama, peer.url("intent-reply/" + hex), "peer-model"};
    }

    // Types the query, lets its local search end, asks, and waits until the
    // answer has been applied (the local file search's time passing too).
    const State& ask(std::string query) {
        h().type(std::move(query));
        h().advance(std::chrono::milliseconds(500));
        // The settings panes are looked up on a thread of their own.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (h().state().isSearching.get() && std::chrono::steady_clock::now() < deadline) {
            h().advance(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        h().model().requestCloudSemanticEnhancement();
        waitForTheAnswer(true);
        h().advance(std::chrono::seconds(3));
        return state();
    }
    // Asks as soon as the query is typed, before its local search has run,
    // and waits with the clock stopped; `meanwhile` runs once the request is
    // on its way, before its answer can be applied.
    const State& askAtOnce(std::string query, const std::function<void()>& meanwhile = {}) {
        h().type(std::move(query));
        h().model().requestCloudSemanticEnhancement();
        if (meanwhile) meanwhile();
        waitForTheAnswer(false);
        return state();
    }
    void waitForTheAnswer(bool timePasses) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::holds_alternative<State::Requesting>(state().value) && std::chrono::steady_clock::now() < deadline) {
            if (timePasses) h().advance(std::chrono::milliseconds(10));
            else h().pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    const State& state() { return h().state().cloudSemanticEnhancementState.get(); }
    std::string target() { return h().model().aiTargetDisplayName(); }
    std::optional<std::string> selectedID() {
        const auto& rows = h().state().results.get();
        const auto index = static_cast<std::size_t>(h().state().selectedIndex.get());
        return index < rows.size() ? std::optional(rows[index].id) : std::nullopt;
    }
};

// Each understood decision becomes rows of the program's own catalogs, one
// of them selected, and a state that says what was understood; a lookup that
// finds nothing says where to add what is missing.
TEST(CloudUnderstandingThroughThePeer, EachDecisionBecomesLocalRows) {
    // The user's own shortcut, with a fixed address and no search template.
    TemporaryFolder shortcuts;
    std::string boardID;
    {
        WebsiteShortcutStore store(shortcuts.path());
        auto added = store.addShortcut("内网看板", "看板", "https://board.example.com/");
        ASSERT_TRUE(added);
        boardID = added->id;
    }
    struct Case {
        const char* query;
        const char* reply;
        std::function<State(const std::string&)> expected;
        std::optional<std::string> selected;
    };
    const Case cases[] = {
        {"写代码用的软件", R"({"schemaVersion":1,"decision":"applicationSearch","application":{"category":"codeEditor","suggestedNames":["Kate"]}})",
         [](const std::string& t) {
             return State{State::Applied{t, "已理解为代码编辑类应用；已从本机应用目录补充 2 个可启动候选，仍需选择后才会打开", 2}};
         },
         "app:org.kde.kate.desktop"},
        {"听歌用的软件", R"({"schemaVersion":1,"decision":"applicationSearch","application":{"category":"music","suggestedNames":[]}})",
         [](const std::string& t) {
             return State{State::NoLocalMatch{t, "已理解为音乐类应用，但本机应用目录里没有找到对应应用。"}};
         },
         std::nullopt},
        {"麻烦打开公司的内网看板", R"({"schemaVersion":1,"decision":"websiteOpen","website":{"siteName":"内网看板"}})",
         [](const std::string& t) {
             return State{State::Applied{t, "已理解为打开 内网看板；网址来自本机快捷库，仍需按回车或点击后才会打开", 1}};
         },
         "website-shortcut:" + boardID},
        {"帮我打开项目周报站", R"({"schemaVersion":1,"decision":"websiteOpen","website":{"siteName":"项目周报站"}})",
         [](const std::string& t) {
             return State{State::NoLocalMatch{t, "已识别网站称呼“项目周报站”，但本机快捷网站和已导入书签中都没有匹配；可到“设置 → 网页”导入书签，或添加名称、别名和固定 HTTPS 地址。"}};
         },
         std::nullopt},
        {"去知乎上面搜一下猫咪", R"({"schemaVersion":1,"decision":"siteSearch","siteSearch":{"siteName":"知乎","keyword":"猫咪"}})",
         [](const std::string& t) {
             return State{State::Applied{t, "已理解为在 知乎 里搜索“猫咪”；网址来自本机快捷库，仍需按回车后才会打开", 1}};
         },
         "website-shortcut:zhihu:query"},
        {"去内网看板上面搜一下猫咪", R"({"schemaVersion":1,"decision":"siteSearch","siteSearch":{"siteName":"内网看板","keyword":"猫咪"}})",
         [](const std::string& t) {
             return State{State::NoLocalMatch{t, "已理解为在“内网看板”里搜索，但本机快捷网站里没有支持带词搜索的匹配；可到“设置 → 网页”添加名称与含关键词的地址模板。"}};
         },
         std::nullopt},
        {"连不上耳机和无线网", R"({"schemaVersion":1,"decision":"systemSettingsSearch","systemSettings":{"settingIDs":["wifi","bluetooth"]}})",
         [](const std::string& t) {
             return State{State::Applied{t, "已从本机系统设置目录找到 1 个可用页面；当前系统不可用的页面已省略；仍需选择后才会打开，不会读取或修改设置", 1}};
         },
         "system-setting:bluetooth"},
        {"怎么连接公司的专用网", R"({"schemaVersion":1,"decision":"systemSettingsSearch","systemSettings":{"settingIDs":["vpn"]}})",
         [](const std::string& t) {
             return State{State::NoLocalMatch{t, "已理解为系统设置需求，但当前系统的本机设置目录中没有对应的可用页面；已保留原本机结果。"}};
         },
         std::nullopt},
    };
    ThreadPool settingsPanes{1, "test-panes"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // Two code editors are installed; of the settings panes only Bluetooth.
        auto applications = std::make_shared<FakeApplicationLocator>();
        applications->add("org.kde.kate.desktop", "Kate").bundle.desktopCategories = {"Utility", "TextEditor", "IDE"};
        applications->add("code.desktop", "Code").bundle.desktopCategories = {"Development", "IDE"};
        applications->add("org.gnome.Calendar.desktop", "日历").bundle.desktopCategories = {"Calendar"};
        PeerUnderstanding u([&](SearchServices& services) {
            services.applicationCatalog = std::make_unique<ApplicationCatalog>(ApplicationCatalog::Options{.locator = applications});
            services.systemSettingsCatalog = std::make_unique<SystemSettingsPaneCatalog>(
                settingsPanes, [] { return std::set<std::string>{"bluetooth"}; });
            services.websiteShortcutStore = std::make_unique<WebsiteShortcutStore>(shortcuts.path());
        });
        u.answer(c.reply);
        const State state = u.ask(c.query);
        EXPECT_EQ(state, c.expected(u.target())) << stateText(state);
        EXPECT_EQ(u.h().state().cloudSemanticTask.get(), TaskHandle());
        if (c.selected) {
            EXPECT_EQ(u.selectedID(), c.selected);
        }
        ASSERT_EQ(u.peer.requests().size(), 1u) << "the one request went through the peer";
    }
}

// A site the shortcuts do not know but the imported bookmarks do: the
// bookmark rows, the first selected.
TEST(CloudUnderstandingThroughThePeer, ASiteFoundAmongTheBookmarks) {
    PeerUnderstanding u;
    SearchResultItem bookmark;
    bookmark.id = "browser-bookmark:chrome:7";
    bookmark.title = "内网看板";
    bookmark.kind = SearchResultKind::browserBookmark;
    bookmark.url = Url::parse("https://board.example.com/");
    bookmark.reason = "书签标题 · 联网 AI 理解后本机匹配";
    bookmark.confidence = SearchMatchConfidence::suggestion;
    u.h().bookmarks->rows = {bookmark};
    u.answer(R"({"schemaVersion":1,"decision":"websiteOpen","website":{"siteName":"内网看板"}})");
    EXPECT_EQ(u.ask("帮我打开内网看板"),
              (State{State::Applied{u.target(), "已理解为打开“内网看板”；找到 1 个本机书签候选，仍需按回车或点击后才会打开", 1}}));
    EXPECT_EQ(u.selectedID(), "browser-bookmark:chrome:7");
    EXPECT_EQ(u.h().bookmarks->searchedQueries.back(), "内网看板");
}

// What answers when the model's decision cannot be applied as it stands: a
// file condition outside the search scope falls back to the recently used
// files when the words ask for them and is refused with the reason
// otherwise; an unsupported request that names a web search engine becomes
// that search, with the original text still searchable.
TEST(CloudUnderstandingThroughThePeer, FallbacksAnswerWhatTheDecisionCouldNot) {
    // The search scope holds no standard folder, so a named one cannot be searched.
    const std::string onTheDesktop =
        R"({"schemaVersion":1,"decision":"fileSearch","file":{"nameTerms":[],"objectKinds":[],"fileExtensions":[],"location":"desktop"}})";
    struct Case {
        const char* query;
        std::string reply;
        bool recentlyUsed;  // the search settings' switch
        std::function<State(const std::string&)> expected;
    };
    const Case cases[] = {
        {"前几天打开过的 desktop 上的东西", onTheDesktop, true,
         [](const std::string& t) { return State{State::Applied{t, "已理解为最近使用的文件；仍需选择结果后才会打开", 0}}; }},
        {"前几天打开过的 desktop 上的东西", onTheDesktop, false,
         [](const std::string& t) { return State{State::NotApplied{t, "请先在设置的“搜索”页开启“最近使用的项目”。"}}; }},
        {"downloads 里的合同", R"({"schemaVersion":1,"decision":"fileSearch","file":{"nameTerms":["合同"],"objectKinds":[],"fileExtensions":[],"location":"downloads"}})",
         true, [](const std::string& t) { return State{State::NotApplied{t, "指定位置当前不在可用搜索范围内，已保留原搜索结果。"}}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        PeerUnderstanding u;
        u.h().scopes->recentlyUsed = c.recentlyUsed;
        u.answer(c.reply);
        EXPECT_EQ(u.ask(c.query), c.expected(u.target()));
        EXPECT_EQ(u.h().state().cloudSemanticTask.get(), TaskHandle());
    }

    PeerUnderstanding u;
    u.answer(R"({"schemaVersion":1,"decision":"unsupported","reason":"unsupportedRequest"})");
    const auto& state = u.h().state();
    // Asked as soon as it is typed, before the local search has shown the
    // search row itself. The search row ends the searching that the list
    // shows: the answer comes while a local search still runs (set here by
    // hand, since the local chain answers this text at once when it runs).
    EXPECT_EQ(u.askAtOnce("帮我用百度搜一下猫咪", [&] { u.h().state().isSearching.set(true); }),
              (State{State::Applied{u.target(), "这句由本机识别为站内搜索；仍需按回车才会交给浏览器", 1}}));
    ASSERT_EQ(state.results.get().size(), 1u);
    EXPECT_EQ(state.results.get()[0].kind, SearchResultKind::webAction);
    EXPECT_EQ(state.localDeterministicResults.get(), state.results.get());
    EXPECT_TRUE(state.localCloudSemanticResults.get().empty());
    EXPECT_EQ(state.selectedIndex.get(), 0);
    EXPECT_EQ(state.localSearchInterpretation.get(), "已理解：按回车后用默认浏览器打开这个搜索，输入过程不联网。");
    EXPECT_TRUE(state.canSearchOriginalLocalText.get()) << "the text as typed can still be searched";
    EXPECT_FALSE(state.isSearching.get());
    EXPECT_EQ(state.cloudSemanticTask.get(), TaskHandle());
}

TEST(CloudUnderstanding, AnUnderstoodFileQueryRunsAsALocalFileSearch) {
    Understanding u;
    const std::string query = "找 pdf 格式的合同";
    u.answer(query, R"({"schemaVersion":1,"decision":"fileSearch","file":{"nameTerms":["合同"],"objectKinds":[],"fileExtensions":["pdf"]}})");
    u.ask(query);
    EXPECT_EQ(u.state(), (State{State::Requesting{u.target()}}));
    u.h.pump();

    ASSERT_EQ(u.h.cloudSemantic->requests.size(), 1u);
    const auto& request = u.h.cloudSemantic->requests[0];
    EXPECT_EQ(request.submission.sourceText, query);
    EXPECT_EQ(request.apiKey, "sk-test");
    EXPECT_EQ(request.validationContext.requiredFileExtensions, std::set<std::string>{"pdf"});
    // The converted filter ran (later calls may be the near-miss lookup's
    // relaxed filter).
    const auto& calls = u.h.spotlight->calls;
    const auto converted = std::find_if(calls.begin(), calls.end(), [](const auto& call) {
        return call.filter && call.filter->allowedFileExtensions == std::set<std::string>{"pdf"};
    });
    ASSERT_NE(converted, calls.end());
    EXPECT_EQ(converted->query, "合同");
    EXPECT_EQ(u.h.state().localSearchInterpretation.get(), "联网 AI 已理解：名称含「合同」 · PDF 文件");
    EXPECT_EQ(u.state(), (State{State::Applied{u.target(), "已转换为受控本机文件条件；本机没有名称和类型都符合的文件。", 0}}));
    EXPECT_EQ(u.h.state().cloudSemanticTask.get(), TaskHandle());
    // Applied holds the query: asking again sends nothing.
    u.h.model().requestCloudSemanticEnhancement();
    u.h.pump();
    EXPECT_EQ(u.h.cloudSemantic->requests.size(), 1u);
}

// The file index answers after the local lookups, in two batches: the
// banner counts its final rows instead of saying that nothing matched.
TEST(CloudUnderstanding, AnUnderstoodFileQueryCountsTheFileIndexRows) {
    using namespace std::chrono_literals;
    using Batch = FakeSpotlightNameSearch::Batch;
    Understanding u;
    const std::string first = (u.h.folder / "合同-2026.pdf").string();
    const std::string second = (u.h.folder / "合同-草稿.pdf").string();
    // The typed query's own search finds nothing, so the understanding is
    // asked; the understood query's search finds the two files.
    bool understood = false;
    u.h.spotlight->script = [&](std::string_view) {
        if (!understood) return std::vector<Batch>{};
        return std::vector<Batch>{{300ms, {fileItem(first)}}, {900ms, {fileItem(second)}}};
    };
    const std::string query = "找 pdf 格式的合同";
    u.answer(query, R"({"schemaVersion":1,"decision":"fileSearch","file":{"nameTerms":["合同"],"objectKinds":[],"fileExtensions":["pdf"]}})");
    u.h.type(query);
    u.h.advance(1s);  // the typed query's own search ends
    understood = true;
    u.h.model().requestCloudSemanticEnhancement();
    u.h.pump();
    EXPECT_EQ(u.state().value.index(), State{State::Requesting{u.target()}}.value.index())
        << "no count before the file index's rows";
    u.h.advance(300ms);
    u.h.advance(600ms);
    EXPECT_EQ(u.state(), (State{State::Applied{u.target(), "已转换为受控本机文件条件；仍需选择结果后才会打开", 2}}));
    std::vector<std::string> ids;
    for (const auto& row : u.h.state().results.get()) ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"file:" + first, "file:" + second}));
}

TEST(CloudUnderstanding, AnUnderstoodProgramIsComputedLocally) {
    Understanding u;
    const std::string query = "把 3 个 199 元打八折";
    u.answer(query, R"({"schemaVersion":1,"decision":"calculation","calculation":{"schemaVersion":1,"instructions":[{"opcode":"push","numberID":"n0"},{"opcode":"push","numberID":"n1"},{"opcode":"multiply"},{"opcode":"push","numberID":"n2"},{"opcode":"applyDiscount"}]}})");
    u.ask(query);
    u.h.pump();
    ASSERT_TRUE(u.h.state().calculation.get());
    EXPECT_EQ(u.h.state().calculation.get()->result, "477.6 元");
    EXPECT_TRUE(u.h.state().results.get().empty());
    EXPECT_EQ(u.state(), (State{State::Applied{u.target(), "已由本机 Decimal 引擎执行受控计算；再按回车可复制结果", 1}}));
}

TEST(CloudUnderstanding, RefusalsAndReasonsEndInTheirStates) {
    struct Case {
        std::string query;
        std::optional<std::string> intent;  // else the client refuses the reply
        State expected;
    };
    Understanding probe;
    const std::string t = probe.target();
    const Case cases[] = {
        {"找一下那个东西", std::nullopt,
         State{State::Failed{t, "模型服务已连接，但结构化语义输出未通过岚衡的安全协议校验（出现协议外字段）。请检查模型兼容性。"}}},
        {"找一下那个东西", R"({"schemaVersion":1,"decision":"ambiguous","reason":"ambiguousIntent"})",
         State{State::NotApplied{t, "这句话可能有多种用途，请补充是找应用、找文件还是计算。"}}},
        {"帮我订机票", R"({"schemaVersion":1,"decision":"unsupported","reason":"unsupportedRequest"})",
         State{State::NotApplied{t, "这句我没能拆成「在某个网站里搜什么」。你可以直接说「打开B站」先进网站，或者把要搜的词交给网页模式。"}}},
        {"打开知乎 找人", R"({"schemaVersion":1,"decision":"websiteOpen","website":{"siteName":"知乎"}})",
         State{State::NotApplied{t, "这句话还包含站内内容、具体页面或额外动作，已拒绝生成网站首页按钮。"}}},
        // A program that passes the checks but that the local engine refuses to run.
        {"199 元平均分给 0 个人，每人算多少", R"({"schemaVersion":1,"decision":"calculation","calculation":{"schemaVersion":1,"instructions":[{"opcode":"push","numberID":"n0"},{"opcode":"push","numberID":"n1"},{"opcode":"divide"}]}})",
         State{State::NotApplied{t, "除数不能为 0。"}}},
    };
    for (const auto& c : cases) {
        Understanding u;
        if (c.intent) {
            u.answer(c.query, *c.intent);
        } else {
            u.h.cloudSemantic->reply = std::unexpected(CloudSemanticFailure{
                CloudSemanticClientError::rejected(CloudSemanticRejectionReason::unexpectedField)});
        }
        u.ask(c.query);
        u.h.pump();
        EXPECT_EQ(u.state(), c.expected) << c.query;
        EXPECT_FALSE(u.h.state().calculation.get()) << c.query << ": the calculation line is left as it was";
    }
}

TEST(CloudUnderstanding, AStaleAnswerChangesNothing) {
    Understanding u;
    u.answer("pdf 合同", R"({"schemaVersion":1,"decision":"fileSearch","file":{"nameTerms":["合同"],"objectKinds":[],"fileExtensions":["pdf"]}})");
    u.h.cloudSemantic->hold = true;
    u.ask("pdf 合同");
    u.h.pump();
    ASSERT_EQ(u.h.cloudSemantic->requests.size(), 1u);
    const std::size_t searches = u.h.spotlight->calls.size();
    u.h.type("别的查询");
    u.h.cloudSemantic->release();
    u.h.pump();
    EXPECT_TRUE(u.state().isIdle());
    EXPECT_EQ(u.h.state().localSearchInterpretation.get(), std::nullopt);
    for (std::size_t i = searches; i < u.h.spotlight->calls.size(); ++i) {
        EXPECT_FALSE(u.h.spotlight->calls[i].filter) << "the old answer's filter ran";
    }
}

TEST(CloudUnderstanding, AProfileChangedWhileTheKeyIsReadSendsNothing) {
    Understanding u;
    u.h.aiConfiguration->beforeKey = [](FakeAIConfigurationStore& store) { store.profileID = Uuid::random(); };
    u.ask("pdf 合同");
    u.h.pump();
    EXPECT_TRUE(u.h.cloudSemantic->requests.empty());
    EXPECT_EQ(u.state(), (State{State::Cancelled{}}));
}

// Switching the AI profile, editing its model or turning understanding off
// while the answer is on its way, or while the settings panes it names are
// looked up: the answer is not used, and the request ends cancelled.
TEST(CloudUnderstanding, AChangedProfileOrSwitchCancelsTheAnswer) {
    using Change = void (*)(FakeAIConfigurationStore&);
    const std::pair<const char*, Change> changes[] = {
        {"another profile", [](FakeAIConfigurationStore& store) { store.profileID = Uuid::random(); }},
        {"another model", [](FakeAIConfigurationStore& store) { store.aiConfiguration.model = "another-model"; }},
        {"understanding off", [](FakeAIConfigurationStore& store) { store.cloudSemanticEnabled = false; }},
    };
    SearchResultItem bluetooth;
    bluetooth.id = "system-setting:bluetooth";
    bluetooth.title = "蓝牙";
    bluetooth.kind = SearchResultKind::systemSetting;
    bluetooth.score = 1040;
    bluetooth.confidence = SearchMatchConfidence::direct;
    const auto showsPane = [&](ModelHarness& h) {
        const auto& rows = h.state().results.get();
        return std::any_of(rows.begin(), rows.end(), [&](const SearchResultItem& row) { return row.id == bluetooth.id; });
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        {
            // A file answer, which would run the local file search.
            Understanding u;
            u.answer("pdf 合同", R"({"schemaVersion":1,"decision":"fileSearch","file":{"nameTerms":["合同"],"objectKinds":[],"fileExtensions":["pdf"]}})");
            u.h.cloudSemantic->hold = true;
            u.ask("pdf 合同");
            u.h.pump();
            ASSERT_EQ(u.h.cloudSemantic->requests.size(), 1u);
            const std::size_t searches = u.h.spotlight->calls.size();
            change(*u.h.aiConfiguration);
            u.h.cloudSemantic->release();
            u.h.pump();
            EXPECT_EQ(u.state(), (State{State::Cancelled{}})) << stateText(u.state());
            EXPECT_EQ(u.h.state().cloudSemanticTask.get(), TaskHandle());
            EXPECT_EQ(u.h.spotlight->calls.size(), searches) << "the answer's file search ran";
        }
        {
            // The change comes while the panes are looked up: they are not shown.
            Understanding u;
            const std::string query = "连不上耳机和无线网";
            u.answer(query, R"({"schemaVersion":1,"decision":"systemSettingsSearch","systemSettings":{"settingIDs":["wifi","bluetooth"]}})");
            u.h.settingsCatalog->recommended = {bluetooth};
            u.h.settingsCatalog->beforeRecommending = [&] { change(*u.h.aiConfiguration); };
            u.ask(query);
            u.h.pump();
            EXPECT_EQ(u.state(), (State{State::Cancelled{}})) << stateText(u.state());
            EXPECT_EQ(u.h.state().cloudSemanticTask.get(), TaskHandle());
            EXPECT_FALSE(showsPane(u.h));
            EXPECT_TRUE(u.h.state().localCloudSemanticResults.get().empty());
        }
    }
}

// The web-search fallback reads the text alone: once the palette is in web
// mode it still answers that the text is such a search, and changes nothing.
TEST(CloudUnderstanding, TheWebSearchFallbackChangesNothingInWebMode) {
    Understanding u;
    const std::string query = "帮我用百度搜一下猫咪";
    u.h.type(query);
    u.h.model().switchMode(SearchMode::web);
    u.h.pump();
    const auto& state = u.h.state();
    const auto engineRows = state.results.get();
    ASSERT_EQ(engineRows.size(), 1u) << "web mode's own engine row";

    SearchAppModel::CloudSemanticRequest request;
    request.text = query;
    request.generation = state.searchGeneration.get();  // only the mode tells it is no longer current
    request.target = u.target();
    EXPECT_TRUE(u.h.model().applyNaturalLanguageWebSearchFallback(request, CancellationToken()));
    EXPECT_EQ(state.results.get(), engineRows);
    EXPECT_TRUE(state.localDeterministicResults.get().empty());
    EXPECT_EQ(state.localSearchInterpretation.get(), std::nullopt);
    EXPECT_FALSE(state.canSearchOriginalLocalText.get());
    EXPECT_TRUE(u.state().isIdle()) << stateText(u.state());
}

TEST(CloudUnderstanding, AnInvalidConfigurationFailsWithoutARequest) {
    Understanding u;
    u.h.aiConfiguration->aiConfiguration.endpoint = "http://api.example.com/chat/completions";
    u.ask("pdf 合同");
    u.h.pump();
    EXPECT_TRUE(u.h.cloudSemantic->requests.empty());
    EXPECT_TRUE(std::holds_alternative<State::Failed>(u.state().value));
    EXPECT_EQ(u.h.state().cloudSemanticTask.get(), TaskHandle());
}

}  // namespace
}  // namespace tavrin::testing
