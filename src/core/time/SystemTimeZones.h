#pragma once
// Time zones from the system's tz database.
//
// ICU carries its own copy of the zone rules, frozen when the library was
// built; zones that changed since (or were created since) give wrong or no
// times. The system's database (the TZif files under TZDIR, or
// /usr/share/zoneinfo) is updated with the operating system, and it is what
// every other clock on the desktop uses, so zones are read from it and handed
// to ICU as rule-based zones; ICU's own data serves only on a system without
// a tz database.

#include <unicode/timezone.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tavrin {

// The zone named by an IANA identifier ("Asia/Shanghai", "UTC"), or nothing
// when the database has no such zone. The identifier is checked before it
// becomes a path: no empty, "." or ".." component, no leading "/", only the
// characters zone names use. "CST" is China Standard Time (it is ambiguous,
// and this is a Chinese-first program); other names without a zone file are
// unknown.
std::unique_ptr<icu::TimeZone> systemTimeZone(std::string_view identifier);

// The same lookup in a given database folder (tests).
std::unique_ptr<icu::TimeZone> systemTimeZone(std::string_view identifier, const std::filesystem::path& database);

// A zone from the bytes of one TZif file (versions 1 to 4), or nothing when
// the bytes are not a well-formed TZif file. Files with leap seconds (the
// "right/" zones) are refused: their clocks are not civil time.
std::unique_ptr<icu::TimeZone> timeZoneFromTZif(std::string_view identifier, std::string_view bytes);

// The identifier of the desktop's own zone: TZ when it names a zone of the
// database, else the zone /etc/localtime links to, else ICU's guess.
std::string systemTimeZoneIdentifier();

}  // namespace tavrin
