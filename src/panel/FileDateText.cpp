/*
 * Formats a file's date with ICU and its size with Qt, both for the given interface language.
 * Neither function keeps a formatter between calls; each builds its own.
 */
#include "panel/FileDateText.h"

#include "core/time/SystemTimeZones.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <QLocale>

#include <memory>
#include <string>

namespace tavrin {

QString fileDateText(std::chrono::system_clock::time_point date, std::string_view language) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(std::string(language), status);
    // A tag ICU cannot parse falls back to the root locale, so a date is still written.
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kMedium, U_SUCCESS(status) ? locale : icu::Locale::getRoot()));
    if (!format) return {};
    // adoptTimeZone takes ownership, hence release(). Without a zone the formatter keeps ICU's
    // default one.
    if (auto zone = systemTimeZone(systemTimeZoneIdentifier())) format->adoptTimeZone(zone.release());
    // UDate counts milliseconds since the 1970 epoch.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString text;
    format->format(static_cast<UDate>(milliseconds), text);
    // Both sides hold UTF-16, and QString copies the characters before text is destroyed.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString fileSizeText(std::int64_t bytes, std::string_view language) {
    // Any tag not starting with "zh" is written as US English.
    const bool chinese = language.starts_with("zh");
    const QLocale locale(chinese ? QLocale::Chinese : QLocale::English, chinese ? QLocale::China : QLocale::UnitedStates);
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

}  // namespace tavrin
