/*
 * The stores and recorders keep their state in public fields: a test sets what the getters return
 * and reads the vectors and counters that the recording methods fill. Changing a field notifies
 * nobody; the next getter call just returns the new value. Workspace events run the other way:
 * code under test subscribes with addObserver(), a test fires them with post(), and one Signal per
 * notification kind links the two.
 */
#pragma once
// Fakes of what the shell provides to the model: hot-key and login stores,
// histories, diagnostic export, the accessibility announcer (a recorder) and
// the workspace events (fired by hand).

#include "model/shell/AccessibilityAnnouncer.h"
#include "model/shell/CalculationHistoryRecording.h"
#include "model/shell/DiagnosticExportService.h"
#include "model/shell/HotKeySettingsStoring.h"
#include "model/shell/LaunchAtLoginStoring.h"
#include "model/shell/LocalSearchHistoryRecording.h"
#include "model/shell/WorkspaceNotificationCenter.h"
#include "core/observation/Signal.h"

#include <map>
#include <string>
#include <vector>

namespace tavrin::testing {

class FakeHotKeySettings : public HotKeySettingsStoring {
public:
    explicit FakeHotKeySettings(HotKeyConfiguration configuration) : configuration_(std::move(configuration)) {}
    HotKeyConfiguration configuration() const override { return configuration_; }
    std::optional<std::string> statusMessage() const override { return std::nullopt; }
    bool hasRegistrationError() const override { return false; }

    HotKeyConfiguration configuration_;
};

class FakeLaunchAtLogin : public LaunchAtLoginStoring {
public:
    bool isEnabled() const override { return enabled; }
    std::optional<std::string> statusMessage() const override { return std::nullopt; }
    void refresh() override { ++refreshCount; }
    bool enabled = false;
    int refreshCount = 0;
};

class FakeSearchHistory : public LocalSearchHistoryRecording {
public:
    // Ignores the query text, so an empty query is accepted too. With acceptsRecording set, a
    // local query that shows a calculation is still refused.
    bool shouldRecord(SearchMode mode, std::string_view, bool isShowingCalculation) const override {
        return acceptsRecording && mode == SearchMode::local && !isShowingCalculation;
    }
    bool acceptsRecording = false;
    // Does not consult shouldRecord(), so the caller has to ask first. Repeated queries are
    // appended again, and each entry is an owned copy that outlives the view.
    void recordQuery(std::string_view query) override { recorded.emplace_back(query); }
    std::vector<std::string> recorded;
};

class FakeCalculationHistory : public CalculationHistoryRecording {
public:
    void recordCalculation(std::string_view query, const CalculationPresentation&) override {
        recorded.emplace_back(query);
    }
    std::vector<std::string> recorded;
};

class RecordingAnnouncer : public AccessibilityAnnouncer {
public:
    void announce(std::string_view text) override { announcements.emplace_back(text); }
    std::vector<std::string> announcements;
};

class FakeWorkspaceNotifications : public WorkspaceNotificationCenter {
public:
    // The map creates a kind's signal on first use, so neither subscribing nor posting needs
    // setup.
    Subscription addObserver(WorkspaceNotification notification, std::function<void()> observer) override {
        return signals_[notification].connect([observer = std::move(observer)] { observer(); });
    }
    void post(WorkspaceNotification notification) { signals_[notification].emit(); }
    // Not const, because asking about a kind not used yet inserts an empty signal for it.
    std::size_t observerCount(WorkspaceNotification notification) { return signals_[notification].listenerCount(); }

private:
    std::map<WorkspaceNotification, Signal<>> signals_;
};

}  // namespace tavrin::testing
