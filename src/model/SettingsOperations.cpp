// The settings side of the search model: the application purpose table and
// its AI drafts, the alias editor and the diagnostic report's export.

#include "model/SearchAppModel.h"
#include "model/LocalRetrievalLookups_p.h"

#include "core/async/CurrentTask.h"
#include "core/async/Hop.h"
#include "core/async/Spawn.h"
#include "core/config/HotKeyDesktopText.h"
#include "core/i18n/PlaceholderFormat.h"
#include "core/stores/PersistenceKeys.h"
#include "core/text/Graphemes.h"
#include "core/text/NaturalOrder.h"
#include "core/text/Utf8.h"
#include "core/files/Files.h"
#include "sources/apps/ApplicationProfile.h"
#include "sources/apps/ApplicationSuggestionCatalog.h"

#include <algorithm>
#include <map>

namespace tavrin {

namespace {

constexpr const char* kAliasTitle = "设置“%@”的别名";
constexpr const char* kAliasMessage = "多个别名用逗号分隔。例如：微信, wx, 聊天。别名只保存在本机。";
constexpr const char* kAliasPlaceholder = "输入别名";
constexpr const char* kAliasConflictPrefix = "别名已被其他结果占用：";
constexpr const char* kAliasesSaved = "别名已保存";
constexpr const char* kExportButton = "导出";
constexpr const char* kExportMessage = "报告里不会有你搜过的词、文件名、完整路径、AI 对话记录或 API Key。";
constexpr const char* kExportedPrefix = "诊断报告已导出：";
constexpr const char* kExportFailedPrefix = "无法导出诊断报告：";
constexpr const char* kDraftKeyChanged = "AI 配置在读取密钥时发生了变化，请重试。";
constexpr const char* kDraftTooLarge = "模型返回内容超过安全上限，已停止接收。";
// The longest draft reply read, in characters.

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const auto& part : parts) {
        // No separator is written while the text is still empty, so leading empty parts leave no
        // trace: "" and "a" give "a", whereas "a", "" and "b" joined by ", " give "a, , b".
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

// Splits at every ASCII comma and full-width comma only; pieces stay
// untrimmed, empty ones included.
std::vector<std::string> splitAliases(std::string_view text) {
    static constexpr std::string_view fullWidthComma = "，";
    std::vector<std::string> pieces;
    std::string piece;
    // Walks bytes, not characters. A full-width comma is three bytes in UTF-8 and cannot match
    // inside another character, so the text around it stays whole. "微信, wx，聊天" gives "微信", " wx"
    // and "聊天".
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ',') {
            pieces.push_back(std::exchange(piece, {}));
            ++i;
        } else if (text.substr(i).starts_with(fullWidthComma)) {
            pieces.push_back(std::exchange(piece, {}));
            i += fullWidthComma.size();
        } else {
            piece.push_back(text[i++]);
        }
    }
    // The last piece has no comma after it and is added here, so empty text yields one empty
    // piece.
    pieces.push_back(std::move(piece));
    return pieces;
}

// Each profile reads as its category, a colon and its capability titles, with semicolons between
// profiles, as in "A：x、y；B：z".
std::string builtInPurpose(const std::vector<const ApplicationProfile*>& profiles) {
    std::vector<std::string> texts;
    for (const ApplicationProfile* profile : profiles) {
        std::vector<std::string> titles;
        for (const auto& capability : profile->capabilities) titles.push_back(capability.title);
        texts.push_back(profile->category + "：" + joined(titles, "、"));
    }
    return joined(texts, "；");
}

}  // namespace

std::string_view toString(SearchAppModel::ApplicationPurposeOrigin origin) {
    switch (origin) {
    case SearchAppModel::ApplicationPurposeOrigin::builtIn: return "builtIn";
    case SearchAppModel::ApplicationPurposeOrigin::saved: return "saved";
    case SearchAppModel::ApplicationPurposeOrigin::unregistered: return "unregistered";
    }
    return "unregistered";
}

// Sent as the system message, with the application name as the user message. The reply goes
// straight to ApplicationPurposeDraft::parseModelReply, so the JSON shape asked for here has to
// match what that parser reads.
const char* SearchAppModel::applicationPurposeDraftPrompt() {
    return "你只根据用户给出的一个应用名称，写它的常见用途。\n"
           "只返回一个 JSON 对象，不要 Markdown，不要解释。\n"
           "格式：{\"title\":\"用途\",\"phrases\":[\"用途说法\"]}\n"
           "phrases 最多 4 条，每条不超过 12 个字。\n"
           "不要写路径、网址、版本、Bundle ID 或其他软件。";
}

// Builds one row for each application the catalog returns. The scan runs on the catalog's
// executor, then the coroutine hops back to the main one to fill and sort the rows. A built-in
// profile wins over a saved purpose, and an application with neither gets a dash and may request a
// draft.
Task<std::vector<SearchAppModel::ApplicationTableRow>> SearchAppModel::applicationPurposeTableRows() {
    std::map<std::string, UserApplicationPurposeRecord> saved;
    // Copied before the first wait, so later edits to the store do not disturb the table being
    // built. If an id occurs twice, emplace keeps the first record.
    for (const auto& record : services_.userApplicationPurposeStore->records.get()) saved.emplace(record.id, record);
    ApplicationCatalog* catalog = services_.applicationCatalog.get();
    // Holds a bare pointer, so the catalog must outlive the scan.
    std::function<std::vector<std::pair<std::string, std::string>>()> scan = [catalog] {
        return catalog->installedApplications();
    };
    Executor& main = environment_.mainExecutor;
    const auto applications = co_await model_detail::onExecutor(*services_.applicationCatalogExecutor, std::move(scan));
    co_await hop(main);

    std::vector<ApplicationTableRow> rows;
    for (const auto& [id, title] : applications) {
        ApplicationTableRow row{.id = id, .title = title};
        if (const auto profiles = ApplicationSuggestionCatalog::profiles(id); !profiles.empty()) {
            row.origin = ApplicationPurposeOrigin::builtIn;
            row.purpose = builtInPurpose(profiles);
        } else if (const auto found =
                       saved.find(id.find('/') != std::string::npos ? hashedPersistenceKey(id) : id);
                   found != saved.end()) {
            // The lookup above hashes an id that contains a slash and uses any other id as it is,
            // so records have to be stored under the same keys to be found.
            row.origin = ApplicationPurposeOrigin::saved;
            row.purpose = found->second.purposeTitle + "：" + joined(found->second.phrases, "、");
        } else {
            row.origin = ApplicationPurposeOrigin::unregistered;
            row.purpose = "—";
            row.canRequestPurpose = true;
        }
        rows.push_back(std::move(row));
    }
    NaturalCollation collation;
    // Stable, so applications whose titles compare equal keep the order the catalog gave them.
    std::ranges::stable_sort(rows, [&](const ApplicationTableRow& a, const ApplicationTableRow& b) {
        return collation.compare(NaturalCollation::Text(a.title), NaturalCollation::Text(b.title)) < 0;
    });
    co_return rows;
}

Task<std::expected<ApplicationPurposeDraft, std::string>> SearchAppModel::requestApplicationPurposeDraft(
    std::string applicationName) {
    // Checked first, so a rejected name costs neither a key read nor a request; from here on the
    // validated form is used, not the argument.
    const auto name = ApplicationPurposeDraft::validatedApplicationName(applicationName);
    if (!name) co_return std::unexpected(describe(name.error()));
    // The client and the key store belong to the model: it stays while the
    // reply arrives.
    auto self = shared_from_this();
    AIConfigurationReading& store = *services_.aiConfigurationStore;
    auto key = co_await store.loadAPIKeyForRequest();
    if (!key) {
        co_return std::unexpected(key.error().message.value_or(kDraftKeyChanged));
    }
    // Read after the wait for the key, so that a change made during that wait is seen.
    const AIConfiguration configuration = store.configuration();
    std::vector<AIChatMessage> messages{{Uuid::random(), AIMessageRole::system, applicationPurposeDraftPrompt()},
                                        {Uuid::random(), AIMessageRole::user, *name}};
    std::string reply;
    bool tooLarge = false;
    // Captures reply and tooLarge by reference, so both must live until the stream has been
    // awaited, as they do in this coroutine. The piece that passes the limit is still appended and
    // later ones are dropped; a reply of exactly the limit is accepted.
    auto onPiece = [&](const std::string& piece) {
        if (tooLarge) return;
        reply += piece;
        tooLarge = graphemeCount(reply) > applicationPurposeDraftReplyLimit;
    };
    AIChatClient::PieceHandler handler = onPiece;
    AIChatClient& client = services_.purposeDraftClient ? *services_.purposeDraftClient : *services_.aiClient;
    auto outcome = co_await client.streamChat(std::move(messages), configuration, key->value_or(""), std::move(handler));
    // Tested before the outcome, so an overlong reply is reported as such even if the stream also
    // failed, and a cut-off text does not reach the parser.
    if (tooLarge) co_return std::unexpected(std::string(kDraftTooLarge));
    if (!outcome) co_return std::unexpected(describe(outcome.error()));
    auto draft = ApplicationPurposeDraft::parseModelReply(reply);
    if (!draft) co_return std::unexpected(describe(draft.error()));
    co_return *draft;
}

// Opens a prompt holding the row's aliases and saves what comes back. Nothing happens for kinds
// other than application, file and folder, for rows that cannot be personalized, or when there is
// no prompt service.
void SearchAppModel::editAliases(const SearchResultItem& row) {
    const bool editable = row.kind == SearchResultKind::application || row.kind == SearchResultKind::file ||
                          row.kind == SearchResultKind::folder;
    if (!editable || !row.isPersonalizable() || !services_.aliasPrompt) return;
    AppLocalization& l10n = environment_.localization;
    const std::string title[] = {row.title};
    platform::TextPromptRequest request{
        .title = formatPlaceholders(l10n.localized(kAliasTitle), title),
        .message = l10n.localized(kAliasMessage),
        .text = joined(services_.aliasStore->aliases(row.id), ", "),
        .placeholder = l10n.localized(kAliasPlaceholder),
        .confirmTitle = l10n.localized("保存"),
        .cancelTitle = l10n.localized("取消"),
    };
    services_.aliasPrompt->prompt(request, [weak = weakSelf(), id = row.id](std::optional<std::string> text) {
        auto self = weak.lock();
        if (!self || !text) return;
        // The prompt was filled with aliases joined by ", ", so splitting them again leaves a
        // space on later pieces: "wx, chat" becomes "wx" and " chat". They are handed to the store
        // in that form.
        const auto aliases = splitAliases(*text);
        AliasStore& store = *self->services_.aliasStore;
        // One conflict rejects the whole edit: the callback returns before setAliases, so the
        // earlier aliases stay.
        if (const auto conflicts = store.conflictingAliases(aliases, id); !conflicts.empty()) {
            self->showNotice(kAliasConflictPrefix + joined(conflicts, "、"));
            return;
        }
        store.setAliases(aliases, id);
        self->scheduleSearch(true);
        self->showNotice(kAliasesSaved);
    });
}

DiagnosticExportContext SearchAppModel::diagnosticExportContext() const {
    const auto& installation = services_.diagnosticExportService.installation();
    // The settings page's report takes precedence; the palette's is used only when there is none.
    const auto& settingsReport = state_.settingsDiagnosticReport.get();
    return DiagnosticExportContext{
        .appVersion = installation.version,
        .buildNumber = installation.build,
        .bundleIdentifier = installation.bundleIdentifier,
        .operatingSystem = installation.operatingSystem,
        .architecture = installation.architecture,
        .hotKeyDisplay = hotKeyDesktopText(services_.hotKeySettingsStore->configuration()),
        .launchAtLoginEnabled = services_.launchAtLoginStore->isEnabled(),
        .includedScopeCount = static_cast<std::int64_t>(services_.searchScopeStore->includedFolderCount()),
        .excludedScopeCount = static_cast<std::int64_t>(services_.searchScopeStore->excludedFolderCount()),
        .usageRecordCount = state_.usageRecordCount.get(),
        .aliasCount = static_cast<std::int64_t>(services_.aliasStore->totalAliasCount()),
        .webEngine = state_.webEngine.get(),
        .aiConfiguration = services_.aiConfigurationStore->configuration(),
        .hasStoredAPIKey = services_.aiConfigurationStore->hasStoredAPIKey(),
        .lastDiagnosticReport = settingsReport ? settingsReport : state_.diagnosticReport.get(),
    };
}

void SearchAppModel::exportDiagnosticReport() {
    // One time stamp serves both the report and the suggested file name, so the two agree.
    const auto now = std::chrono::system_clock::now();
    // Encoded before the chooser opens, so the file holds the state at the time of the request,
    // not of the save, and an encoding failure is shown without asking for a place.
    const auto bytes = DiagnosticExportService::encode(DiagnosticExportService::makeReport(diagnosticExportContext(), now));
    if (!bytes) {
        state_.diagnosticExportMessage.set(kExportFailedPrefix + bytes.error());
        return;
    }
    if (!services_.reportSaveChooser) return;
    AppLocalization& l10n = environment_.localization;
    platform::SaveFileRequest request{
        .buttonTitle = l10n.localized(kExportButton),
        .message = l10n.localized(kExportMessage),
        .suggestedName = DiagnosticExportService::fileName(now),
        .startFolder = state_.lastDiagnosticExportFolder,
        .allowedExtensions = {"json"},
    };
    // The callback keeps its own copy of the bytes, since this method may have returned by the
    // time a place is picked. A cancelled chooser changes neither the message nor the remembered
    // folder.
    services_.reportSaveChooser->chooseSaveFile(
        request, [weak = weakSelf(), bytes = *bytes](std::optional<std::filesystem::path> chosen) {
            auto self = weak.lock();
            if (!self || !chosen) return;
            if (auto written = platform::writeFileAtomically(*chosen, bytes, 0644); !written) {
                self->state_.diagnosticExportMessage.set(kExportFailedPrefix + platform::describe(written.error()));
                return;
            }
            // Remembered only after a successful write, as the starting folder of the next export.
            // The message gives the file name without its folder.
            self->state_.lastDiagnosticExportFolder = chosen->parent_path();
            self->state_.diagnosticExportMessage.set(kExportedPrefix + lossyUtf8(chosen->filename().native()));
        });
}

}  // namespace tavrin
