/*
 * Turns the state of the AI configuration store and the application purpose table into one JSON
 * view, and passes the page's actions back to them. Nothing here edits the view directly: an
 * action changes the store or the table, their change callbacks ask for a refresh, and build()
 * then reads everything afresh. Edits and the connection test call the store at once, while saving
 * and deleting run as tasks on the main executor. The purpose table exists only when both the
 * store and the executor were given, so the methods that use it check for it first.
 */
#include "settings/AIPageModel.h"

#include "ai/config/AIConfigurationStore.h"
#include "core/async/Spawn.h"
#include "core/i18n/AppLocalization.h"
#include "settings/AIConnectionPage.h"
#include "settings/ApplicationPurposeTable.h"
#include "sources/apps/ApplicationSuggestionCatalog.h"

namespace tavrin::settings {

using nlohmann::json;

namespace {

// A purpose the program knows of ("邮件：收发邮件") in the interface language:
// in English each built-in profile's category and capabilities from the
// table, joined the English way ("Mail: Send and receive mail"). Any other
// purpose is the user's or the model's and stays as it is.
std::string purposeShown(const ApplicationPurposeTable::Row& row, const AppLocalization& l10n) {
    // Only a built-in purpose in English is rebuilt from the profiles; the stored text is returned
    // for any other origin or language.
    if (row.origin != SearchAppModel::ApplicationPurposeOrigin::builtIn || !l10n.isEnglish()) return row.purpose;
    const auto profiles = ApplicationSuggestionCatalog::profiles(row.id);
    // A built-in row without a catalogue profile keeps its stored text, so the cell does not turn
    // blank.
    if (profiles.empty()) return row.purpose;
    std::string text;
    // One application can have several profiles. A first profile with category A and capabilities
    // a and b gives "A: a, b", and a second with category B and capability c makes it "A: a, b; B:
    // c".
    for (const ApplicationProfile* profile : profiles) {
        if (!text.empty()) text += "; ";
        text += l10n.localizedInContext("应用类别", profile->category) + ": ";
        for (std::size_t i = 0; i < profile->capabilities.size(); ++i) {
            text += (i == 0 ? "" : ", ") + l10n.localized(profile->capabilities[i].title);
        }
    }
    return text;
}

}  // namespace

// Subscribes to the store before the first refresh and creates the purpose table in between, so
// the first view already holds a closed, empty table. The refresh belongs in this constructor
// because a virtual call made while the base is being constructed would not reach this class's
// build().
AIPageModel::AIPageModel(AppLocalization& localization, SearchAppModel& model, AIConfigurationStore* ai,
                         Executor* mainExecutor)
    : SettingsPageModel(localization), ai_(ai), mainExecutor_(mainExecutor) {
    if (ai_) {
        for (auto& subscription : ai_->onFieldChange(refresher())) keep(std::move(subscription));
        keep(ai_->onEnablementChange(refresher()));
        if (mainExecutor_) {
            purposes_ = std::make_unique<ApplicationPurposeTable>(model, *mainExecutor_);
            purposes_->onChange = refresher();
        }
    }
    refresh();
}

// Defined here, where ApplicationPurposeTable is a complete type; the header only declares it, and
// the unique_ptr needs the full type to delete it.
AIPageModel::~AIPageModel() = default;

// Builds the whole view from the store's current values. The rules for what is enabled, tinted or
// shown come from aiConnectionView, which gets plain values; this method adds the lists and puts
// the texts into the interface language. Without a store the view is JSON null.
json AIPageModel::build() {
    if (!ai_) return nullptr;
    const AIConfigurationStore& store = *ai_;
    const AIConfiguration configuration = store.editedConfiguration().get();
    const AIConnectionView v = aiConnectionView({
        .provider = configuration.provider,
        .hasStoredKey = store.hasStoredKey().get(),
        .isCheckingStoredKey = store.isCheckingStoredKey().get(),
        .storedKeyStateError = store.storedKeyStateError().get(),
        .connectionTestState = store.connectionTestState().get(),
        .isConnectionTestBusy = store.isConnectionTestBusy().get(),
        .isCredentialOperationBusy = store.isCredentialOperationBusy().get(),
        .canStartConnectionTest = store.canStartConnectionTest(),
        .isConnectionTestCurrent = store.isConnectionTestCurrent(),
        .connectionTestStatusText = store.connectionTestStatusText(),
    });
    json profiles = json::array();
    int activeIndex = 0;
    for (const AIProfile& profile : store.profiles().get()) {
        // The array's size before the push is the index this profile is about to get: when the
        // third profile is active, the size is 2 and so is activeIndex. If no profile matches, the
        // index stays 0.
        if (profile.id == store.activeProfile().get()) activeIndex = static_cast<int>(profiles.size());
        profiles.push_back({{"id", profile.id.toString()}, {"name", AIProfile::displayName(profile.name, l10n_)}});
    }
    // The list follows allAIProviderKinds, while providerIndex below is the enum's numeric value.
    // The two agree only as long as that array lists the kinds in enum order from 0, so a new kind
    // must keep both in step.
    json providers = json::array();
    for (AIProviderKind kind : allAIProviderKinds) {
        providers.push_back({{"id", std::string(toString(kind))}, {"label", l10n_.localized(aiProviderLabel(kind))}});
    }
    // The typed key itself is not put into the view; keyTyped only says whether the input is
    // non-empty. Keep it that way when adding fields.
    return {{"profiles", std::move(profiles)},
            {"activeIndex", activeIndex},
            {"profileName", AIProfile::displayName(store.editedProfileName().get(), l10n_)},
            {"providers", std::move(providers)},
            {"providerIndex", static_cast<int>(configuration.provider)},
            {"endpoint", configuration.endpoint},
            {"model", configuration.model},
            {"keyTyped", !store.apiKeyInput().get().empty()},
            {"isLocal", v.isLocal},
            {"profileControlsEnabled", v.profileControlsEnabled},
            {"editingEnabled", v.editingEnabled},
            {"keyPlaceholder", l10n_.localized(v.keyPlaceholder)},
            {"keyStateText", l10n_.localizedComposite(v.keyStateText)},
            {"keyStateSymbol", v.keyStateSymbol},
            {"keyStateTint", v.keyStateTint},
            {"showsDeleteKey", v.showsDeleteKey},
            {"deleteKeyEnabled", v.deleteKeyEnabled},
            {"saveEnabled", v.saveEnabled},
            {"testEnabled", v.testEnabled},
            {"testing", v.testing},
            {"status", v.statusText ? json(l10n_.localizedComposite(*v.statusText)) : json(nullptr)},
            {"statusTint", v.statusTint},
            {"testDescription", l10n_.localized(v.testDescription)},
            {"purposes", purposesJson()}};
}

// The sheet's part of the view, or null when there is no table. Titles go out as they are;
// origins, labels and status lines are localised here because the table holds them as Chinese
// sources.
json AIPageModel::purposesJson() const {
    if (!purposes_ || !ai_) return nullptr;
    const ApplicationPurposeTable& table = *purposes_;
    json rows = json::array();
    for (const auto& row : table.rows()) {
        rows.push_back({{"id", row.id},
                        {"title", row.title},
                        {"origin", l10n_.localized(ApplicationPurposeTable::originLabel(row.origin))},
                        {"purpose", purposeShown(row, l10n_)}});
    }
    const AIConfiguration configuration = ai_->editedConfiguration().get();
    // "detail" starts as null and is replaced below only when a selected row is found, so the key
    // is present either way.
    json out = {{"open", table.isOpen()},
                {"rows", std::move(rows)},
                {"selectedID", table.selectedID() ? json(*table.selectedID()) : json(nullptr)},
                {"service", l10n_.localized("当前服务：") + l10n_.localized(aiProviderLabel(configuration.provider)) + " · " +
                                configuration.model},
                {"detail", nullptr}};
    // The pane's button is sent as a word, and a missing draft or status as null, so the page can
    // tell "nothing to show" from an empty text.
    if (const auto detail = table.detail()) {
        using Button = ApplicationPurposeTable::Detail::Button;
        out["detail"] = {
            {"nameToSend", l10n_.localized("将发送的名称：") + detail->nameToSend},
            {"button", detail->button == Button::send ? "send" : detail->button == Button::deleteSaved ? "delete" : "none"},
            {"sendEnabled", detail->sendEnabled},
            {"draft", detail->draft ? json(l10n_.localized("模型建议：") + ApplicationPurposeTable::draftText(*detail->draft))
                                    : json(nullptr)},
            {"status", detail->status ? json(l10n_.localizedComposite(*detail->status)) : json(nullptr)}};
    }
    return out;
}

// Runs a store operation that has to be awaited. The task captures the store pointer and owns the
// operation, but does not capture this page, so it touches no page member after a suspension.
// Without a store or an executor the call does nothing.
void AIPageModel::runAI(std::function<Task<void>(AIConfigurationStore&)> operation) {
    if (!ai_ || !mainExecutor_) return;
    // The store lives as long as the application; the operation reports
    // its outcome in the store's status line.
    AIConfigurationStore* store = ai_;
    spawn(*mainExecutor_, [store, operation = std::move(operation)]() -> Task<void> { co_await operation(*store); });
}

// The id comes back as the text that build() wrote. Text that is no valid id is ignored, and so is
// the profile already active, so choosing it again does not reach selectProfile.
void AIPageModel::selectAIProfile(const QString& id) {
    if (!ai_) return;
    if (auto uuid = Uuid::fromString(id.toStdString()); uuid && *uuid != ai_->activeProfile().get()) {
        ai_->selectProfile(*uuid);
    }
}

void AIPageModel::addAIProfile() {
    if (ai_) ai_->addProfile();
}

void AIPageModel::setAIProfileName(const QString& name) {
    if (ai_) ai_->setProfileName(name.toStdString());
}

// Takes the id from the "providers" list. An unknown id or the provider already in use is ignored,
// so changeProvider runs only for a real change.
void AIPageModel::setAIProvider(const QString& provider) {
    if (!ai_) return;
    const auto kind = aiProviderKindFromString(provider.toStdString());
    if (kind && *kind != ai_->editedConfiguration().get().provider) ai_->changeProvider(*kind);
}

// Copies the edited configuration, replaces one field and hands the whole back, so the provider
// and the model keep their values. setAIModel works the same way.
void AIPageModel::setAIEndpoint(const QString& endpoint) {
    if (!ai_) return;
    AIConfiguration configuration = ai_->editedConfiguration().get();
    configuration.endpoint = endpoint.toStdString();
    ai_->setConfiguration(std::move(configuration));
}

void AIPageModel::setAIModel(const QString& model) {
    if (!ai_) return;
    AIConfiguration configuration = ai_->editedConfiguration().get();
    configuration.model = model.toStdString();
    ai_->setConfiguration(std::move(configuration));
}

void AIPageModel::setAPIKeyInput(const QString& key) {
    if (ai_) ai_->setAPIKeyInput(key.toStdString());
}

// The returned result is dropped on purpose, since the page reads the outcome from the store on
// the next build().
void AIPageModel::saveAIProfile() {
    runAI([](AIConfigurationStore& store) -> Task<void> { (void)co_await store.saveProfile(); });
}

void AIPageModel::deleteStoredAIKey() {
    runAI([](AIConfigurationStore& store) -> Task<void> { co_await store.deleteStoredKey(); });
}

void AIPageModel::deleteActiveAIProfile() {
    runAI([](AIConfigurationStore& store) -> Task<void> { co_await store.deleteActiveProfile(); });
}

// Calls the store directly and not through runAI, so it needs no executor here.
void AIPageModel::startAIConnectionTest() {
    if (ai_) ai_->startConnectionTest();
}

void AIPageModel::cancelAIConnectionTest() {
    if (ai_) ai_->cancelConnectionTest();
}

void AIPageModel::openPurposeTable() {
    if (purposes_) purposes_->open();
}

void AIPageModel::closePurposeTable() {
    if (purposes_) purposes_->close();
}

// The id is passed on unchecked; one that matches no row leaves the detail pane null.
void AIPageModel::selectPurposeRow(const QString& id) {
    if (purposes_) purposes_->select(id.toStdString());
}

void AIPageModel::requestPurposeDraft() {
    if (purposes_) purposes_->requestDraft();
}

void AIPageModel::savePurposeDraft() {
    if (purposes_) purposes_->saveDraft();
}

void AIPageModel::discardPurposeDraft() {
    if (purposes_) purposes_->discardDraft();
}

// The table itself checks that the selected row has a saved purpose, so a late click on another
// row has no effect.
void AIPageModel::deleteSavedPurpose() {
    if (purposes_) purposes_->deleteSaved();
}

}  // namespace tavrin::settings
