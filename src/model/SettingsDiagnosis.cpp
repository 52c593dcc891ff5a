// Why a known item is not found: the palette's check of the current query,
// the settings page's check of a typed name or a chosen item, the automatic
// re-check while the user is asked for folder access, the report's
// follow-up actions and opening the settings window at a page.
//
// The settings check keeps a generation: a result is applied only while its
// generation is still the newest, whatever became of its task. The palette's
// check compares the query and the mode instead.

#include "model/SearchAppModel.h"
#include "model/TextPredicates_p.h"

#include "core/async/Spawn.h"
#include "core/query/QueryCleanup.h"

#include <filesystem>
#include <system_error>

namespace tavrin {

namespace {

constexpr const char* kNameCheckTarget = "名称检查";
constexpr const char* kChooseButton = "检查";
constexpr const char* kChooseMessage =
    "选一个搜不到的文件或文件夹。只查它在不在范围内、有没有被排除、有没有权限、系统收录了没有，不读文件内容。";
constexpr const char* kRefreshingNotice = "正在刷新自选位置清单";
// How often and how long the folder-access re-check tests.
constexpr int kPermissionRetryAttempts = 20;
// One access test follows each one-second sleep, so 20 attempts give up after about 20 seconds.
constexpr std::chrono::seconds kPermissionRetryInterval{1};

SearchDiagnosticReport contentIndexReport() {
    return SearchDiagnosticReport{
        .cause = SearchDiagnosticCause::contentIndex,
        .title = "系统索引没有返回正文命中",
        .detail = "文件可能不在桌面搜索索引的范围内、格式没有可用的正文提取器，或索引仍在更新。",
        .suggestion = "先确认文件能在桌面自带的搜索中按正文搜到；岚衡不会为诊断自行读取整份文件。",
        .samplePaths = {},
    };
}

// The folder the chooser starts in: the first sample path when it is a
// folder, else the folder that holds it.
std::optional<std::filesystem::path> startFolder(const std::optional<SearchDiagnosticReport>& report) {
    if (!report || report->samplePaths.empty()) return std::nullopt;
    const std::filesystem::path sample(report->samplePaths.front());
    // With an error_code a missing or unreadable path counts as no folder instead of throwing, and
    // its parent is used.
    std::error_code error;
    if (std::filesystem::is_directory(sample, error)) return sample;
    return sample.parent_path();
}

// Trailing slashes go first: "/a/b/" gives "b". For "/" the loop keeps the one slash and the text
// after it is empty, a case diagnoseSettingsItem covers by showing the full path.
std::string lastPathComponent(const Url& url) {
    std::string path = url.path();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Content mode is answered at once with a fixed report, local mode asks the diagnostic service in
// a task, and other modes do nothing. Text that is empty once trailing punctuation is trimmed is
// ignored; otherwise the service gets the text as typed, not the cleaned form.
void SearchAppModel::diagnoseCurrentQuery() {
    const std::string typed = state_.query.get();
    if (trimmingTrailingPunctuation(typed).cleaned.empty()) return;
    const SearchMode mode = state_.mode.get();
    if (mode == SearchMode::content) {
        state_.diagnosticReport.set(contentIndexReport());
        return;
    }
    if (mode != SearchMode::local) return;
    state_.isDiagnosing.set(true);
    state_.diagnosticReport.set(std::nullopt);
    // Roots and exclusions are copied here, so the check uses the scope as it stood when asked,
    // even if it changes before the task runs.
    auto roots = services_.searchScopeStore->includedURLs();
    auto excluded = services_.searchScopeStore->excludedPaths();
    spawn(environment_.mainExecutor, [weak = weakSelf(), typed, roots = std::move(roots),
                                      excluded = std::move(excluded)]() -> Task<> {
        // The service belongs to the model: the model stays while it answers.
        auto self = weak.lock();
        if (!self) co_return;
        SearchDiagnosticReport report = co_await self->services_.diagnosticService->diagnoseName(typed, roots, excluded);
        // The user may have typed on or changed mode during the wait; an answer about the old
        // query must not appear under the new one.
        if (self->state_.query.get() != typed || self->state_.mode.get() != SearchMode::local) co_return;
        self->state_.diagnosticReport.set(std::move(report));
        self->state_.isDiagnosing.set(false);
    });
}

// An empty name still runs a check; the target then shows a general label instead of empty
// quotation marks. The request is stored so that a recheck can repeat it.
void SearchAppModel::diagnoseSettings(std::string_view name) {
    const std::string text = model_detail::trimmed(name);
    SettingsDiagnosticRequest request{SettingsDiagnosticRequest::Name{text}};
    state_.lastSettingsDiagnosticRequest.set(request);
    state_.settingsDiagnosticTarget.set(text.empty() ? std::string(kNameCheckTarget) : "“" + text + "”");
    runSettingsDiagnosis(request);
}

void SearchAppModel::diagnoseSettingsItem(const Url& url) {
    SettingsDiagnosticRequest request{SettingsDiagnosticRequest::File{url}};
    state_.lastSettingsDiagnosticRequest.set(request);
    std::string target = lastPathComponent(url);
    state_.settingsDiagnosticTarget.set(target.empty() ? url.path() : std::move(target));
    runSettingsDiagnosis(request);
}

void SearchAppModel::chooseItemForSettingsDiagnosis() {
    platform::FileChooserRequest request{
        .buttonTitle = environment_.localization.localized(kChooseButton),
        .message = environment_.localization.localized(kChooseMessage),
        .allowsFolders = true,
    };
    // A cancelled chooser leaves the previous report and target as they were. The weak handle lets
    // the model go while the chooser is open.
    services_.activation.fileChooser->chooseFile(request, [weak = weakSelf()](std::optional<std::filesystem::path> chosen) {
        auto self = weak.lock();
        if (!self || !chosen) return;
        self->diagnoseSettingsItem(Url::fromFilePath(chosen->native()));
    });
}

// Starts a check and makes it the newest: it cancels the running check and any access wait, draws
// a new generation, clears the old report and then spawns the task. First checks, rechecks and the
// access retry all come through here, so each reads the folder scope afresh.
void SearchAppModel::runSettingsDiagnosis(const SettingsDiagnosticRequest& request) {
    state_.settingsDiagnosticTask.get().cancel();
    state_.settingsPermissionRetryTask.cancel();
    state_.settingsPermissionRetryTask = TaskHandle();
    state_.isSettingsDiagnosticWaitingForFolderAccess.set(false);
    const Uuid generation = Uuid::random();
    state_.settingsDiagnosticGeneration.set(generation);
    state_.settingsDiagnosticReport.set(std::nullopt);
    state_.isSettingsDiagnosing.set(true);
    auto roots = services_.searchScopeStore->includedURLs();
    auto excluded = services_.searchScopeStore->excludedPaths();
    state_.settingsDiagnosticTask.set(spawn(
        environment_.mainExecutor, [weak = weakSelf(), request, generation, roots = std::move(roots),
                                    excluded = std::move(excluded)]() -> Task<> {
            // The service belongs to the model: the model stays while it answers.
            auto self = weak.lock();
            if (!self) co_return;
            SearchDiagnosticService& service = *self->services_.diagnosticService;
            // Two statements: g++ 12 mishandles co_await inside a conditional.
            SearchDiagnosticReport report;
            if (const auto* name = std::get_if<SettingsDiagnosticRequest::Name>(&request.value)) {
                report = co_await service.diagnoseName(name->text, roots, excluded);
            } else {
                report = co_await service.diagnoseFile(std::get<SettingsDiagnosticRequest::File>(request.value).url,
                                                       roots, excluded);
            }
            // Cancelling does not guarantee that an older task stops before its answer arrives, so
            // the generation decides. A stale answer leaves here without touching the report, the
            // busy flag or the handle, which belong to the newer check.
            if (self->state_.settingsDiagnosticGeneration.get() != generation) co_return;
            // Read before the report is moved into the state, after which its fields can no longer
            // be relied on.
            const bool needsAccess = report.cause == SearchDiagnosticCause::permission;
            self->state_.settingsDiagnosticReport.set(std::move(report));
            self->state_.isSettingsDiagnosing.set(false);
            self->state_.settingsDiagnosticTask.set(TaskHandle());
            if (needsAccess) self->startSettingsPermissionRetry(request, generation);
        }));
}

// Polls for folder access after a report that blames permission. Each round sleeps, checks that
// the wait is still wanted, then tests access. Success repeats the same request; the last failed
// attempt ends the waiting state and leaves the report standing.
void SearchAppModel::startSettingsPermissionRetry(const SettingsDiagnosticRequest& request, Uuid generation) {
    state_.settingsPermissionRetryTask.cancel();
    state_.isSettingsDiagnosticWaitingForFolderAccess.set(true);
    state_.settingsPermissionRetryTask = spawn(
        environment_.mainExecutor, [weak = weakSelf(), request, generation](CancellationToken token) -> Task<> {
            for (int attempt = 0;;) {
                {
                    auto self = weak.lock();
                    if (!self) co_return;
                    auto sleep = self->environment_.clock.sleep(kPermissionRetryInterval, token);
                    // The strong reference is dropped before the wait, so a sleeping retry does
                    // not keep the model alive; it is taken again from the weak one afterwards.
                    self.reset();
                    co_await std::move(sleep);
                }
                auto self = weak.lock();
                if (!self) co_return;
                auto& state = self->state_;
                if (token.isCancelled() || state.settingsDiagnosticGeneration.get() != generation) {
                    state.isSettingsDiagnosticWaitingForFolderAccess.set(false);
                    co_return;
                }
                if (self->services_.searchScopeStore->canReadProtectedUserFolders()) {
                    // This call cancels the very retry task it runs in and replaces its handle, so
                    // nothing after it may wait: the body just clears the flag and ends.
                    self->runSettingsDiagnosis(request);
                    state.isSettingsDiagnosticWaitingForFolderAccess.set(false);
                    co_return;
                }
                if (++attempt >= kPermissionRetryAttempts) {
                    state.isSettingsDiagnosticWaitingForFolderAccess.set(false);
                    co_return;
                }
            }
        });
}

void SearchAppModel::clearSettingsDiagnosis() {
    state_.settingsDiagnosticTask.get().cancel();
    state_.settingsDiagnosticTask.set(TaskHandle());
    state_.settingsPermissionRetryTask.cancel();
    state_.settingsPermissionRetryTask = TaskHandle();
    state_.isSettingsDiagnosticWaitingForFolderAccess.set(false);
    // A new generation with no check behind it: an answer still on its way matches nothing and is
    // dropped, so it cannot refill the cleared page.
    state_.settingsDiagnosticGeneration.set(Uuid::random());
    state_.settingsDiagnosticReport.set(std::nullopt);
    state_.settingsDiagnosticTarget.set(std::nullopt);
    state_.isSettingsDiagnosing.set(false);
    state_.lastSettingsDiagnosticRequest.set(std::nullopt);
}

void SearchAppModel::performDiagnosticSafeAction(DiagnosticSafeAction action, bool fromSettings) {
    const auto& report = fromSettings ? state_.settingsDiagnosticReport.get() : state_.diagnosticReport.get();
    switch (action) {
    case DiagnosticSafeAction::addSearchLocation:
    case DiagnosticSafeAction::reauthorizeSearchLocation:
        services_.searchScopeStore->chooseFolder(false, startFolder(report));
        return;
    case DiagnosticSafeAction::reviewExcludedLocations: openSettings(SettingsSection::search); return;
    case DiagnosticSafeAction::refreshSupplementalIndex:
        // The rescan runs in a task of its own and is not waited for, so the notice speaks of work
        // in progress.
        refreshSearchScope(true);
        showNotice(kRefreshingNotice);
        return;
    case DiagnosticSafeAction::openIndexSettings:
        if (services_.openIndexSettings) services_.openIndexSettings();
        return;
    case DiagnosticSafeAction::recheck:
        if (!fromSettings) {
            diagnoseCurrentQuery();
        } else if (const auto last = state_.lastSettingsDiagnosticRequest.get()) {
            // The stored request is repeated as it was, name or item; after a clear there is none
            // and nothing happens.
            runSettingsDiagnosis(*last);
        }
        return;
    }
}

// The page is set before the window is asked for, so the window can open on it. Without a section
// the current page stays, and an unchanged one is not written again.
void SearchAppModel::openSettings(std::optional<SettingsSection> section) {
    if (section && *section != state_.settingsSection.get()) state_.settingsSection.set(*section);
    if (const auto& open = state_.onRequestSettings.get()) open();
}

}  // namespace tavrin
