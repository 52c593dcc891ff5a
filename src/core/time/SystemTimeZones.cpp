/*
 * Turns compiled zone files (TZif) into ICU time zones and finds the name of the system's own
 * zone. An identifier is checked by isZoneName, its file read whole by readZoneFile, parsed into a
 * ZoneFile by parseZoneFile, and rebuilt by buildZone as ICU rules: listed transitions first, then
 * the yearly rules of the footer. A failure at any of these steps comes out as a null zone. The
 * one-argument systemTimeZone keeps a process-wide cache behind a mutex and hands out clones; it
 * turns to ICU's own zone data only when the database folder does not exist.
 */
#include "core/time/SystemTimeZones.h"

#include <unicode/dtrule.h>
#include <unicode/gregocal.h>
#include <unicode/rbtz.h>
#include <unicode/tzrule.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrin {
namespace {

// A zone file is a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaximumFileSize = 512 * 1024;
// No civil offset has ever been a day or more from UTC.
constexpr std::int64_t kMaximumOffsetSeconds = 26 * 3600;
// Transitions before this (about 29,000 BCE) only mark "the beginning of
// time" in some files; the zone's first type covers them.
constexpr std::int64_t kEarliestTransition = -1'000'000'000'000LL;
constexpr std::string_view kDefaultDatabase = "/usr/share/zoneinfo";

struct LocalTimeType {
    std::int32_t offset = 0;  // seconds east of UTC
    bool isDaylight = false;
};

// `type` indexes ZoneFile::types; readBlock refuses a file where it points past them.
struct Transition {
    std::int64_t at = 0;  // seconds since the epoch, UTC
    std::uint8_t type = 0;
};

// As readBlock returns it, there is at least one type and the transitions are in strictly
// ascending order; splitTypes and buildZone rely on both.
struct ZoneFile {
    std::vector<LocalTimeType> types;
    std::vector<Transition> transitions;
    std::string footer;  // the POSIX TZ string of version 2+ files, or empty
};

// A big-endian cursor over the file. byte(), u32(), s64() and skip() do not check bounds
// themselves: the caller asks has() for the whole stretch first, as readHeader does for 44 bytes
// and readBlock for a full block.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    // Written as a subtraction because offset_ + count could wrap for a huge count; offset_ stays
    // within the size as long as has() came before every read.
    bool has(std::size_t count) const { return count <= bytes_.size() - offset_; }
    std::size_t offset() const { return offset_; }
    std::string_view rest() const { return bytes_.substr(offset_); }
    void skip(std::size_t count) { offset_ += count; }
    std::uint8_t byte() { return static_cast<std::uint8_t>(bytes_[offset_++]); }
    std::uint32_t u32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = (value << 8) | byte();
        return value;
    }
    // Goes through int32_t so that the sign bit is extended: FF FF FF FF is -1, not 4294967295.
    std::int64_t s32() { return static_cast<std::int32_t>(u32()); }
    std::int64_t s64() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value = (value << 8) | byte();
        return static_cast<std::int64_t>(value);
    }

private:
    std::string_view bytes_;
    std::size_t offset_ = 0;
};

struct Header {
    char version = 0;
    std::uint32_t isutcnt = 0, isstdcnt = 0, leapcnt = 0, timecnt = 0, typecnt = 0, charcnt = 0;

    // The bytes of the block after the header, in 64 bits so that large counts cannot wrap. With
    // 8-byte times, 2 transitions, 2 types and 8 name characters it is 16 + 2 + 12 + 8 = 38.
    std::uint64_t dataSize(std::uint64_t timeSize) const {
        return timecnt * timeSize + timecnt + typecnt * 6ULL + charcnt + leapcnt * (timeSize + 4) + isstdcnt + isutcnt;
    }
};

std::optional<Header> readHeader(Reader& reader) {
    // 44 bytes are the whole header: 4 of magic, 1 of version, 15 reserved and six counts of 4, so
    // the reads below need no further check.
    if (!reader.has(44) || reader.rest().substr(0, 4) != "TZif") return std::nullopt;
    reader.skip(4);
    Header header;
    header.version = static_cast<char>(reader.byte());
    if (header.version != 0 && (header.version < '2' || header.version > '9')) return std::nullopt;
    reader.skip(15);
    header.isutcnt = reader.u32();
    header.isstdcnt = reader.u32();
    header.leapcnt = reader.u32();
    header.timecnt = reader.u32();
    header.typecnt = reader.u32();
    header.charcnt = reader.u32();
    // A transition names its type in one byte, so more than 256 types could not be addressed; with
    // none, there would be no offset to start from.
    if (header.typecnt == 0 || header.typecnt > 256 || header.charcnt == 0) return std::nullopt;
    if (header.isutcnt != 0 && header.isutcnt != header.typecnt) return std::nullopt;
    if (header.isstdcnt != 0 && header.isstdcnt != header.typecnt) return std::nullopt;
    return header;
}

// Reads one data block whose times are `timeSize` bytes wide.
std::optional<ZoneFile> readBlock(Reader& reader, const Header& header, std::size_t timeSize) {
    // Comes before the resize calls too, so a forged count cannot ask for more memory than the
    // file's own size justifies.
    if (!reader.has(header.dataSize(timeSize))) return std::nullopt;
    ZoneFile zone;
    zone.transitions.resize(header.timecnt);
    for (Transition& transition : zone.transitions) {
        transition.at = timeSize == 8 ? reader.s64() : reader.s32();
    }
    // The file stores all times first and then all type indexes, hence two passes over the same
    // vector.
    for (Transition& transition : zone.transitions) {
        transition.type = reader.byte();
        if (transition.type >= header.typecnt) return std::nullopt;
    }
    // The order matters later: buildZone takes back() as the latest transition and passes the
    // start times on in this order.
    for (std::size_t i = 1; i < zone.transitions.size(); ++i) {
        if (zone.transitions[i].at <= zone.transitions[i - 1].at) return std::nullopt;
    }
    zone.types.resize(header.typecnt);
    for (LocalTimeType& type : zone.types) {
        const std::int64_t offset = reader.s32();
        const std::uint8_t isDaylight = reader.byte();
        const std::uint8_t designation = reader.byte();
        // The bound also keeps the later step to milliseconds within 32 bits: 93,600 seconds
        // become 93,600,000.
        if (offset <= -kMaximumOffsetSeconds || offset >= kMaximumOffsetSeconds) return std::nullopt;
        if (isDaylight > 1 || designation >= header.charcnt) return std::nullopt;
        type = {static_cast<std::int32_t>(offset), isDaylight == 1};
    }
    // Steps over the parts that are not used, names included, so that a version 2+ reader stands
    // at the line end before the footer.
    reader.skip(header.charcnt + header.leapcnt * (timeSize + 4) + header.isstdcnt + header.isutcnt);
    return zone;
}

// A version 1 file is one block with 4-byte times. Later versions repeat the data with 8-byte
// times after it, so the first block is skipped by its computed size and the second one is read.
// Files with leap-second records are refused in either header, since their times count those
// seconds and ICU's do not.
std::optional<ZoneFile> parseZoneFile(std::string_view bytes) {
    Reader reader(bytes);
    const auto first = readHeader(reader);
    if (!first || first->leapcnt != 0) return std::nullopt;
    if (first->version == 0) return readBlock(reader, *first, 4);

    if (!reader.has(first->dataSize(4))) return std::nullopt;
    reader.skip(first->dataSize(4));
    const auto second = readHeader(reader);
    if (!second || second->leapcnt != 0) return std::nullopt;
    auto zone = readBlock(reader, *second, 8);
    if (!zone) return std::nullopt;
    const std::string_view rest = reader.rest();
    // The footer stands between two line ends: "\nCST-8\n" gives "CST-8", and "\n\n" gives an
    // empty footer, which is valid. A missing second line end means a cut file.
    if (rest.size() < 2 || rest.front() != '\n') return std::nullopt;
    const std::size_t end = rest.find('\n', 1);
    if (end == std::string_view::npos) return std::nullopt;
    zone->footer = std::string(rest.substr(1, end - 1));
    return zone;
}

// ---- the POSIX TZ string of the footer ------------------------------------

struct PosixRule {
    enum class Form { julianNoLeap, zeroBasedDay, monthWeekDay } form = Form::monthWeekDay;
    int day = 0;  // Jn: 1…365; n: 0…365; M: day of week 0…6
    int month = 0;
    int week = 0;
    std::int64_t seconds = 2 * 3600;  // local time of the change
};

// When parse() succeeds, daylightOffset, start and end are either all set or all empty, so
// buildZone may dereference the rules after testing the offset alone.
struct PosixZone {
    std::int64_t standardOffset = 0;  // seconds east of UTC
    std::optional<std::int64_t> daylightOffset;
    std::optional<PosixRule> start, end;
};

// Reads the TZ string from left to right with one position and no backtracking. The zone names are
// checked for form and then dropped, as only the offsets and rules are used.
class PosixParser {
public:
    explicit PosixParser(std::string_view text) : text_(text) {}

    // "CET-1CEST,M3.5.0,M10.5.0/3" gives a standard offset of 3600, a daylight offset of 7200, a
    // start at the default 2:00 and an end at 3:00. Text left over after the second rule fails the
    // whole string.
    std::optional<PosixZone> parse() {
        PosixZone zone;
        if (!name()) return std::nullopt;
        const auto standard = offset(24);
        if (!standard) return std::nullopt;
        // POSIX counts offsets positive to the west, so the sign is turned: "CST-8" lies 28800
        // seconds east.
        zone.standardOffset = -*standard;
        if (done()) return zone;
        if (!name()) return std::nullopt;
        zone.daylightOffset = zone.standardOffset + 3600;
        // A comma straight after the daylight name means no offset was written, and the one hour
        // ahead set above stays.
        if (!done() && peek() != ',') {
            const auto daylight = offset(24);
            if (!daylight) return std::nullopt;
            zone.daylightOffset = -*daylight;
        }
        if (done()) return std::nullopt;  // daylight time needs its rules
        if (!eat(',')) return std::nullopt;
        zone.start = rule();
        if (!zone.start || !eat(',')) return std::nullopt;
        zone.end = rule();
        if (!zone.end || !done()) return std::nullopt;
        return zone;
    }

private:
    bool done() const { return position_ == text_.size(); }
    // The NUL at the end matches no letter, digit or punctuation asked for, so eat() and the loops
    // stop there without a bounds test of their own.
    char peek() const { return done() ? '\0' : text_[position_]; }
    bool eat(char c) {
        if (peek() != c) return false;
        ++position_;
        return true;
    }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

    bool name() {
        const std::size_t begin = position_;
        if (eat('<')) {
            while (!done() && peek() != '>') {
                const char c = peek();
                if (!isLetter(c) && !isDigit(c) && c != '+' && c != '-') return false;
                ++position_;
            }
            // Five counts both brackets, leaving at least three characters between them: "<+08>"
            // just passes. eat() runs first, so position_ already includes the closing bracket.
            return eat('>') && position_ - begin >= 5;
        }
        while (isLetter(peek())) ++position_;
        return position_ - begin >= 3;
    }

    std::optional<std::int64_t> number(int maximum) {
        if (!isDigit(peek())) return std::nullopt;
        std::int64_t value = 0;
        while (isDigit(peek())) {
            value = value * 10 + (text_[position_++] - '0');
            // Tested after each digit, so a long run of digits is refused before the value could
            // overflow.
            if (value > maximum) return std::nullopt;
        }
        return value;
    }

    // [+|-]hh[:mm[:ss]] in seconds, hours at most `maximumHours`.
    std::optional<std::int64_t> offset(int maximumHours) {
        std::int64_t sign = 1;
        if (eat('-')) {
            sign = -1;
        } else {
            eat('+');
        }
        const auto hours = number(maximumHours);
        if (!hours) return std::nullopt;
        std::int64_t seconds = *hours * 3600;
        if (eat(':')) {
            const auto minutes = number(59);
            if (!minutes) return std::nullopt;
            seconds += *minutes * 60;
            if (eat(':')) {
                const auto rest = number(59);
                if (!rest) return std::nullopt;
                seconds += *rest;
            }
        }
        // The sign covers minutes and seconds as well: "-3:30" is -12600, not -9000.
        return sign * seconds;
    }

    std::optional<PosixRule> rule() {
        PosixRule rule;
        if (eat('J')) {
            const auto day = number(365);
            if (!day || *day < 1) return std::nullopt;
            rule.form = PosixRule::Form::julianNoLeap;
            rule.day = static_cast<int>(*day);
        } else if (eat('M')) {
            const auto month = number(12);
            if (!month || *month < 1 || !eat('.')) return std::nullopt;
            const auto week = number(5);
            if (!week || *week < 1 || !eat('.')) return std::nullopt;
            const auto day = number(6);
            if (!day) return std::nullopt;
            rule.month = static_cast<int>(*month);
            rule.week = static_cast<int>(*week);
            rule.day = static_cast<int>(*day);
        } else {
            const auto day = number(365);
            if (!day) return std::nullopt;
            rule.form = PosixRule::Form::zeroBasedDay;
            rule.day = static_cast<int>(*day);
        }
        if (eat('/')) {
            // Up to 167 hours and a minus sign are accepted, as version 3 files allow: "/-1" is
            // 23:00 on the day before, "/26" is 2:00 on the day after.
            const auto time = offset(167);
            if (!time) return std::nullopt;
            rule.seconds = *time;
        }
        return rule;
    }

    std::string_view text_;
    std::size_t position_ = 0;
};

// The ICU form of a rule; "n" (a zero-based day counting 29 February) is
// taken in a common year, the only form tz data does not use.
icu::DateTimeRule* dateTimeRule(const PosixRule& rule) {
    // Fits 32 bits: the largest time, 167:59:59, is 604,799,000 milliseconds.
    const auto millis = static_cast<std::int32_t>(rule.seconds * 1000);
    if (rule.form == PosixRule::Form::monthWeekDay) {
        // Week 5 means the last such weekday of the month, which ICU writes as -1. ICU also counts
        // months from 0 and weekdays from 1 for Sunday, so M3.5.0 becomes month 2, week -1, day 1.
        const int week = rule.week == 5 ? -1 : rule.week;
        return new icu::DateTimeRule(rule.month - 1, week, rule.day + 1, millis, icu::DateTimeRule::WALL_TIME);
    }
    static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Both forms become a zero-based day of a 365-day year. J60 gives 59, less 31 and 28 leaves 0
    // in month 2: 1 March in leap years too. The cap at 364 (31 December) keeps the loop below
    // from running past the table.
    int day = rule.form == PosixRule::Form::julianNoLeap ? rule.day - 1 : std::min(rule.day, 364);
    int month = 0;
    while (day >= kDaysInMonth[month]) day -= kDaysInMonth[month++];
    return new icu::DateTimeRule(month, day + 1, millis, icu::DateTimeRule::WALL_TIME);
}

// ---- the ICU zone -----------------------------------------------------------

struct Split {
    std::int32_t raw = 0;       // milliseconds
    std::int32_t daylight = 0;  // milliseconds
    // Orders the map of start times in buildZone and serves there as the equality test as well.
    bool operator<(const Split& other) const {
        return raw != other.raw ? raw < other.raw : daylight < other.daylight;
    }
};

icu::UnicodeString ruleName(const Split& split) {
    return icu::UnicodeString::fromUTF8(std::to_string(split.raw) + "/" + std::to_string(split.daylight));
}

// ICU wants a standard offset and a daylight saving per type; TZif gives the
// total and a flag. A daylight type saves against the standard offset in
// force next to it; a type that would save nothing or less (negative daylight
// time, as Irish winter time is written) counts as standard time, which keeps
// every total exact.
std::vector<Split> splitTypes(const ZoneFile& zone) {
    std::vector<Split> splits(zone.types.size());
    std::vector<std::optional<std::int32_t>> standardNextTo(zone.types.size());
    for (std::size_t i = 0; i < zone.transitions.size(); ++i) {
        const std::uint8_t type = zone.transitions[i].type;
        // The first transition into a daylight type that has a standard neighbour settles the
        // type; later ones are not consulted.
        if (!zone.types[type].isDaylight || standardNextTo[type]) continue;
        // The transition before is preferred to the one after. For i == 0 the first entry is i
        // itself, which the test below skips.
        for (const std::size_t neighbour : {i == 0 ? std::size_t(0) : i - 1, i + 1}) {
            if (neighbour >= zone.transitions.size() || neighbour == i) continue;
            const LocalTimeType& other = zone.types[zone.transitions[neighbour].type];
            if (!other.isDaylight) {
                standardNextTo[type] = other.offset;
                break;
            }
        }
    }
    for (std::size_t t = 0; t < zone.types.size(); ++t) {
        const LocalTimeType& type = zone.types[t];
        std::int32_t standard = type.offset;
        // Without a standard neighbour a saving of one hour is assumed. A daylight type of 7200
        // beside a standard one of 3600 splits into 3600 + 3600; one of 0 beside 3600 would save
        // -3600 and is kept as 0 + 0 by the next line.
        if (type.isDaylight) standard = standardNextTo[t].value_or(type.offset - 3600);
        if (type.offset - standard <= 0) standard = type.offset;
        splits[t] = {standard * 1000, (type.offset - standard) * 1000};
    }
    return splits;
}

// The UTC year of a transition, for the first year of the footer's rules; 1970 if ICU reports an
// error.
int yearOf(std::int64_t seconds) {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(*icu::TimeZone::getGMT(), status);
    calendar.setTime(static_cast<UDate>(seconds) * 1000.0, status);
    const int year = calendar.get(UCAL_EXTENDED_YEAR, status);
    return U_SUCCESS(status) ? year : 1970;
}

// Every rule created here is handed over to the RuleBasedTimeZone, which owns it from then on.
// Null when the footer cannot be parsed or ICU rejects the set of rules.
std::unique_ptr<icu::TimeZone> buildZone(std::string_view identifier, ZoneFile zone) {
    std::erase_if(zone.transitions, [](const Transition& t) { return t.at < kEarliestTransition; });
    std::optional<PosixZone> footer;
    if (!zone.footer.empty()) {
        footer = PosixParser(zone.footer).parse();
        // A footer that is present but malformed fails the zone, rather than leaving it silently
        // without its later changes.
        if (!footer) return nullptr;
    }
    const std::vector<Split> splits = splitTypes(zone);
    const icu::UnicodeString id =
        icu::UnicodeString::fromUTF8(icu::StringPiece(identifier.data(), static_cast<std::int32_t>(identifier.size())));

    // Before the first transition the first type holds (version 2+ files; in
    // version 1 files, the first standard type).
    Split initial = splits.front();
    if (zone.footer.empty() && !zone.transitions.empty()) {
        for (std::size_t t = 0; t < zone.types.size(); ++t) {
            if (!zone.types[t].isDaylight) {
                initial = splits[t];
                break;
            }
        }
    }
    // With no transitions and no daylight time, the footer's fixed offset is in force throughout
    // and takes precedence over the first type.
    if (zone.transitions.empty() && footer && !footer->daylightOffset) {
        initial = {static_cast<std::int32_t>(footer->standardOffset * 1000), 0};
    }
    auto result = std::make_unique<icu::RuleBasedTimeZone>(
        id, new icu::InitialTimeZoneRule(ruleName(initial), initial.raw, initial.daylight));

    // An ICU rule holds one pair of offsets with many start times, so transitions are gathered by
    // their pair; each list stays in ascending order.
    std::map<Split, std::vector<UDate>> startsBySplit;
    Split previous = initial;
    for (const Transition& transition : zone.transitions) {
        const Split& split = splits[transition.type];
        // Neither is less, so the offsets are equal: a change of name alone is no transition for
        // ICU. `previous` starts as `initial`, so a first transition that changes nothing is
        // dropped too.
        if (!(split < previous) && !(previous < split)) continue;
        startsBySplit[split].push_back(static_cast<UDate>(transition.at) * 1000.0);
        previous = split;
    }
    UErrorCode status = U_ZERO_ERROR;
    for (const auto& [split, starts] : startsBySplit) {
        result->addTransitionRule(new icu::TimeArrayTimeZoneRule(ruleName(split), split.raw, split.daylight,
                                                                 starts.data(), static_cast<std::int32_t>(starts.size()),
                                                                 icu::DateTimeRule::UTC_TIME),
                                  status);
    }
    if (footer && footer->daylightOffset) {
        const auto raw = static_cast<std::int32_t>(footer->standardOffset * 1000);
        const auto saving = static_cast<std::int32_t>((*footer->daylightOffset - footer->standardOffset) * 1000);
        // Begins in the year of the last listed transition, not the one after, so that a change
        // later in that same year is not lost.
        const int firstYear = zone.transitions.empty() ? 1970 : yearOf(zone.transitions.back().at);
        result->addTransitionRule(new icu::AnnualTimeZoneRule(ruleName({raw, saving}), raw, saving,
                                                              dateTimeRule(*footer->start), firstYear,
                                                              icu::AnnualTimeZoneRule::MAX_YEAR),
                                  status);
        // ICU accepts either no open-ended rules or exactly two, so the return to standard time
        // has to be added along with the start of daylight time.
        result->addTransitionRule(new icu::AnnualTimeZoneRule(ruleName({raw, 0}), raw, 0, dateTimeRule(*footer->end),
                                                              firstYear, icu::AnnualTimeZoneRule::MAX_YEAR),
                                  status);
    }
    // ICU needs this call after the last rule and before the zone is used; it puts the transitions
    // in order and reports an inconsistent set. One status runs through all the calls above and is
    // tested once here.
    result->complete(status);
    if (U_FAILURE(status)) return nullptr;
    return result;
}

// ---- the database -----------------------------------------------------------

bool isZoneName(std::string_view identifier) {
    if (identifier.empty() || identifier.size() > 255 || identifier.front() == '/') return false;
    std::size_t begin = 0;
    // `<=` lets a trailing slash be seen: "Asia/" has a last, empty part beginning at its size,
    // and is refused.
    while (begin <= identifier.size()) {
        std::size_t end = identifier.find('/', begin);
        if (end == std::string_view::npos) end = identifier.size();
        const std::string_view part = identifier.substr(begin, end - begin);
        if (part.empty() || part == "." || part == "..") return false;
        for (const char c : part) {
            const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                                 c == '-' || c == '+' || c == '.';
            if (!allowed) return false;
        }
        begin = end + 1;
    }
    return true;
}

std::optional<std::string> readZoneFile(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO; the test for a regular file then turns
    // such a file away.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::size_t>(status.st_size) <= kMaximumFileSize) {
        std::string buffer(static_cast<std::size_t>(status.st_size), '\0');
        std::size_t filled = 0;
        while (filled < buffer.size()) {
            const ssize_t got = ::read(descriptor, buffer.data() + filled, buffer.size() - filled);
            if (got < 0 && errno == EINTR) continue;
            // An error or an early end leaves the buffer partly filled, and the comparison after
            // the loop then gives none instead of padded bytes.
            if (got <= 0) break;
            filled += static_cast<std::size_t>(got);
        }
        if (filled == buffer.size()) bytes = std::move(buffer);
    }
    ::close(descriptor);
    return bytes;
}

std::filesystem::path databaseFolder() {
    const char* configured = std::getenv("TZDIR");
    if (configured && *configured) return configured;
    return std::filesystem::path(kDefaultDatabase);
}

bool databaseExists(const std::filesystem::path& folder) {
    // The overload with an error code does not throw for a folder that cannot be examined; it
    // counts as absent.
    std::error_code error;
    return std::filesystem::is_directory(folder, error);
}

std::unique_ptr<icu::TimeZone> icuZone(std::string_view identifier) {
    const icu::UnicodeString id =
        icu::UnicodeString::fromUTF8(icu::StringPiece(identifier.data(), static_cast<std::int32_t>(identifier.size())));
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
    icu::UnicodeString resolved;
    // For a name it does not know ICU returns a zone with the unknown ID rather than null, so the
    // ID has to be compared.
    if (!zone || zone->getID(resolved) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) return nullptr;
    return zone;
}

std::string_view meaningOf(std::string_view identifier) {
    // Ambiguous abbreviations with no zone file of their own, read as a
    // Chinese user means them.
    if (identifier == "CST") return "Asia/Shanghai";
    return identifier;
}

}  // namespace

std::unique_ptr<icu::TimeZone> timeZoneFromTZif(std::string_view identifier, std::string_view bytes) {
    auto zone = parseZoneFile(bytes);
    if (!zone) return nullptr;
    return buildZone(identifier, std::move(*zone));
}

// Reads the file anew at each call, without the cache. The zone carries the identifier asked for,
// not the file's name: "CST" reads Asia/Shanghai and keeps the ID "CST".
std::unique_ptr<icu::TimeZone> systemTimeZone(std::string_view identifier, const std::filesystem::path& database) {
    if (!isZoneName(identifier)) return nullptr;
    const std::string_view fileName = meaningOf(identifier);
    const auto bytes = readZoneFile(database / std::string(fileName));
    if (!bytes) return nullptr;
    return timeZoneFromTZif(identifier, *bytes);
}

std::unique_ptr<icu::TimeZone> systemTimeZone(std::string_view identifier) {
    // Zones are read once per process: the calculators ask on every keystroke.
    static std::mutex mutex;
    // std::less<> lets find() take the string_view without building a string.
    static std::map<std::string, std::unique_ptr<icu::TimeZone>, std::less<>> cache;
    {
        const std::lock_guard lock(mutex);
        if (const auto found = cache.find(identifier); found != cache.end()) {
            // The cache keeps its own zone and the caller gets one to own and change freely.
            return std::unique_ptr<icu::TimeZone>(found->second->clone());
        }
    }
    const std::filesystem::path folder = databaseFolder();
    std::unique_ptr<icu::TimeZone> zone;
    // The lock is not held while the file is read, so other lookups go on meanwhile. A name
    // missing from an existing database gives null; ICU is not asked.
    if (databaseExists(folder)) {
        zone = systemTimeZone(identifier, folder);
    } else if (isZoneName(identifier)) {
        zone = icuZone(meaningOf(identifier));
    }
    // Failures are not cached, so a zone installed later is found by the next call.
    if (!zone) return nullptr;
    const std::lock_guard lock(mutex);
    auto& cached = cache[std::string(identifier)];
    // Two threads may have read the same zone at once; the first to arrive fills the entry and the
    // other leaves it alone.
    if (!cached) cached.reset(zone->clone());
    return zone;
}

// Tries TZ, then the link at /etc/localtime, then ICU's default. The first two count only if
// systemTimeZone can load the name, so a TZ value that names no zone falls through to the next
// source.
std::string systemTimeZoneIdentifier() {
    if (const char* configured = std::getenv("TZ"); configured && *configured) {
        std::string_view name(configured);
        // A leading colon is allowed in TZ: ":Asia/Tokyo" names Asia/Tokyo.
        if (name.front() == ':') name.remove_prefix(1);
        if (systemTimeZone(name)) return std::string(name);
    }
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink("/etc/localtime", error);
    if (!error) {
        const std::string text = target.string();
        const std::string_view marker = "zoneinfo/";
        // What follows the last "zoneinfo/" is the name, whether the link is absolute or relative:
        // "../usr/share/zoneinfo/Europe/Paris" gives "Europe/Paris". If /etc/localtime is a plain
        // file, read_symlink sets the error and this step is passed over.
        if (const std::size_t at = text.rfind(marker); at != std::string::npos) {
            const std::string name = text.substr(at + marker.size());
            if (systemTimeZone(name)) return name;
        }
    }
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    std::string text;
    id.toUTF8String(text);
    return text;
}

}  // namespace tavrin
