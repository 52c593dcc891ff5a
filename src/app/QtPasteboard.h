#pragma once
// The desktop clipboard through Qt. Written data replaces the clipboard's
// contents at once; a later write replaces it again. File URLs go out as
// "text/uri-list" with their paths as plain text, so both file managers and
// text fields can take them. Main thread only (a QGuiApplication must exist).

#include "platform/workspace/Pasteboard.h"

class QMimeData;

namespace tavrin {

class QtPasteboard final : public platform::Pasteboard {
public:
    void clearContents() override;
    bool writeString(std::string_view text) override;
    bool writeConcealedString(std::string_view text) override;
    bool writeFileURLs(const std::vector<Url>& urls) override;

    // The marker types a concealed write adds besides the text.
    static constexpr const char* passwordManagerHintType = "x-kde-passwordManagerHint";
    static constexpr const char* transientType = "org.nspasteboard.TransientType";
    static constexpr const char* concealedType = "org.nspasteboard.ConcealedType";

private:
    // Gathers what the next write adds; the clipboard takes it at once.
    bool publish(QMimeData* data);
};

}  // namespace tavrin
