#pragma once
// One page of the settings window as its QML sees it: `view`, the values
// the page shows beyond fixed texts and the stores' own properties (built
// as one JSON value, handed to QML as maps and lists), and the page's
// operations as invokable methods of the subclass.
//
// A page rebuilds its view when a store it reads changes, when the
// interface language changes and when the window shows it; never because
// another page's store changed. Main thread only.

#include "core/observation/Subscription.h"

#include <nlohmann/json.hpp>

#include <QObject>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {
class AppLocalization;
}

namespace tavrin::settings {

class SettingsPageModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant view READ view NOTIFY viewChanged)
public:
    ~SettingsPageModel() override;

    QVariant view() const { return view_; }
    // Rebuilds the view from the stores and tells QML.
    void refresh();
    // The window shows the page (it is rebuilt then, for the values no
    // store announces) or leaves it.
    virtual void shown() { refresh(); }
    virtual void hidden() {}

Q_SIGNALS:
    void viewChanged();

protected:
    explicit SettingsPageModel(AppLocalization& localization);
    virtual nlohmann::json build() = 0;

    // Rebuilds the view whenever `observable` changes.
    template <class Observed>
    void refreshOn(Observed& observable) {
        subscriptions_.push_back(observable.onDidChange([this] { refresh(); }));
    }
    void keep(Subscription subscription) { subscriptions_.push_back(std::move(subscription)); }
    std::function<void()> refresher() {
        return [this] { refresh(); };
    }

    // Helpers the pages share: a localised status sentence (or null), and
    // a count in a localised "%d …" format.
    nlohmann::json composed(const std::optional<std::string>& text) const;
    std::string countText(std::string_view format, std::int64_t count) const;

    AppLocalization& l10n_;

private:
    std::vector<Subscription> subscriptions_;
    QVariant view_;
};

}  // namespace tavrin::settings
