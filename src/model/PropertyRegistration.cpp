// The names under which the view adapter sees the model's observed state.
// Result lists go through the list adapter and are not registered here;
// records the view shows whole are passed as JSON.

#include "model/SearchAppModel.h"

namespace tavrin {

namespace {

PropertyValue uuidValue(const Uuid& id) { return id.toLowerString(); }

PropertyValue sortValue(LocalResultSort sort) {
    switch (sort) {
    case LocalResultSort::relevance: return std::string("relevance");
    case LocalResultSort::modificationDate: return std::string("modificationDate");
    case LocalResultSort::lastUsedDate: return std::string("lastUsedDate");
    }
    // Reached only by a value outside the three enumerators. The switch has no default label, so a
    // compiler that warns about unhandled enumerators can point here when a sort is added.
    return std::string("relevance");
}

// Without a calculation the value is a default-constructed PropertyValue, not an object with blank
// fields. The fields go out as stored; unlike copyCalculationResult, nothing is localized here.
PropertyValue calculationValue(const std::optional<CalculationPresentation>& calculation) {
    if (!calculation) return {};
    return nlohmann::json{{"expression", calculation->expression},
                          {"result", calculation->result},
                          {"relationSymbol", calculation->relationSymbol}};
}

PropertyValue engineValue(const WebSearchEngine& engine) {
    return nlohmann::json{{"id", engine.id}, {"title", engine.title}, {"isBuiltIn", engine.isBuiltIn}};
}

}  // namespace

// The strings are the keys the view looks up, and the compiler does not tie them to the fields:
// renaming a field leaves its key as it was. s and r refer to members of the model, so the
// captured references stay valid after this function returns, but only as long as the model does.
void SearchAppModel::registerProperties() {
    auto& s = state_;
    auto& r = properties_;
    // A write from the view goes through setQuery, so the length cap, the end of the intent
    // exchange and the scheduling of a search all apply; setting the state directly would change
    // the text without searching it. A value that does not convert to a string returns false and
    // leaves the query alone.
    r.add("query", [&s] { return toPropertyValue(s.query.get()); },
          [this](const PropertyValue& value) {
              auto text = fromPropertyValue<std::string>(value);
              if (text) setQuery(std::move(*text));
              return text.has_value();
          });
    // add gets only a getter and a setter, not the observed field, so changes of the query have to
    // be announced by hand. This also covers changes the model makes itself, such as a cut or
    // restored text.
    query_ = s.query.onDidChange([&r] { r.notifyChanged("query"); });
    r.bind("mode", s.mode, [](SearchMode mode) { return PropertyValue(std::string(toString(mode))); });
    r.bind("isSearching", s.isSearching);
    r.bind("notice", s.notice);
    r.bind("selectedIndex", s.selectedIndex);
    r.bind("localResultFilter", s.localResultFilter,
           [](LocalResultFilter filter) { return PropertyValue(std::string(toString(filter))); });
    r.bind("canFilterLocalResults", s.canFilterLocalResults);
    // What counts is that the id is new: each focus request sets a random one, so two requests in
    // a row give two different values.
    r.bind("focusRequestID", s.focusRequestID, uuidValue);
    r.bind("bannerFocusRequestID", s.bannerFocusRequestID, uuidValue);
    // Written straight into the state, with no model method in between as the query has. The model
    // writes it too: restoreHistoryQuery sets it to false.
    r.bindWritable("isBannerFocused", s.isBannerFocused);
    r.bind("isDiagnosing", s.isDiagnosing);
    r.bind("usageRecordCount", s.usageRecordCount);
    r.bind("isShowingActions", s.isShowingActions);
    r.bind("diagnosticExportMessage", s.diagnosticExportMessage);
    r.bind("isSettingsDiagnosing", s.isSettingsDiagnosing);
    r.bind("isSettingsDiagnosticWaitingForFolderAccess", s.isSettingsDiagnosticWaitingForFolderAccess);
    r.bind("settingsDiagnosticTarget", s.settingsDiagnosticTarget);
    r.bind("isOnDeviceAssistantSearching", s.isOnDeviceAssistantSearching);
    r.bind("localSearchInterpretation", s.localSearchInterpretation);
    r.bind("localSearchFeedback", s.localSearchFeedback);
    r.bind("isLocalSearchBlocked", s.isLocalSearchBlocked);
    r.bind("canSearchOriginalLocalText", s.canSearchOriginalLocalText);
    r.bind("calculation", s.calculation, calculationValue);
    r.bind("calculationError", s.calculationError);
    r.bind("settingsSection", s.settingsSection,
           [](SettingsSection section) { return PropertyValue(std::string(toString(section))); });
    r.bind("webEngine", s.webEngine, engineValue);
    r.bind("localResultSort", s.localResultSort, sortValue);
    r.bind("forceOriginalLocalSearch", s.forceOriginalLocalSearch);
    r.bind("pendingRestoredLocalQuery", s.pendingRestoredLocalQuery);
    r.bind("restoredCalculationAwaitingSubmission", s.restoredCalculationAwaitingSubmission);
}

}  // namespace tavrin
