#pragma once
// The About page: the version line, the notes and promises, the
// third-party components, copying the version information and writing
// feedback. Only the interface language changes what it shows.
// Main thread only.

#include "settings/SettingsPageModel.h"

#include <functional>
#include <string>

namespace tavrin::platform {
class Pasteboard;
}

namespace tavrin::settings {

class AboutPageModel final : public SettingsPageModel {
    Q_OBJECT
public:
    struct Parts {
        AppLocalization& localization;
        platform::Pasteboard& pasteboard;
        std::string version;
        std::string build;
        std::string copyright;
        std::function<void(const std::string& url)> openURL;
    };

    explicit AboutPageModel(Parts parts);

    Q_INVOKABLE void copyVersionInformation();
    Q_INVOKABLE void sendFeedback();

private:
    nlohmann::json build() override;

    Parts parts_;
};

}  // namespace tavrin::settings
