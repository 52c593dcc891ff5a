/*
 * Compares time zones built from the system's tz database with what the date command prints, then
 * checks how zone names and damaged files are refused. One helper runs date as a child process
 * over a list of instants; others turn ICU offsets into the same "+hhmm" text, so the two sides
 * compare as strings. The tests need the database under /usr/share/zoneinfo and write temporary
 * files whose names carry the process id, so parallel runs do not collide. The last test changes
 * TZ for the whole process and restores it.
 */
#include "core/time/SystemTimeZones.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace tavrin {
namespace {

const std::filesystem::path kDatabase = "/usr/share/zoneinfo";

// Binary mode keeps the bytes exact. A file that cannot be opened gives an empty string, not an
// exception.
std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ICU counts in milliseconds, so the instant is multiplied and the result divided by 1000. The
// false argument says that the instant is UTC, not local time. The total offset is the standard
// part plus the daylight part.
std::int64_t offsetSeconds(const icu::TimeZone& zone, std::int64_t at) {
    std::int32_t raw = 0, daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(static_cast<UDate>(at) * 1000.0, false, raw, daylight, status);
    EXPECT_TRUE(U_SUCCESS(status));
    return (std::int64_t{raw} + daylight) / 1000;
}

// The offsets `date` prints (as "+hhmm") for each instant in the zone: the
// system's own reading of its tz database.
std::vector<std::string> offsetsByDate(const std::string& zone, const std::vector<std::int64_t>& instants) {
    const std::filesystem::path input = std::filesystem::temp_directory_path() / ("tz-instants-" + std::to_string(getpid()));
    {
        // The enclosing block closes the stream, and so flushes it, before date opens the file.
        std::ofstream out(input);
        // A leading @ makes date read the number as seconds since the epoch.
        for (const std::int64_t at : instants) out << '@' << at << '\n';
    }
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child writes its standard output into the pipe; it has no use for the read end, which
    // the next action closes.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    const std::string tz = "TZ=" + zone;
    // This list replaces the inherited environment, so the child sees the zone under test whatever
    // TZ the test itself runs with.
    std::vector<char*> environment{const_cast<char*>(tz.c_str()), const_cast<char*>("LC_ALL=C"), nullptr};
    std::vector<std::string> arguments{"date", "-f", input.string(), "+%z"};
    std::vector<char*> argv;
    // The pointers refer to the strings in arguments, which must not change before the spawn. The
    // list has to end with a null pointer.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "date", &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its own write end: while it stays open, the read loop below never sees
    // the end of the output and would wait forever.
    close(pipeEnds[1]);
    std::string output;
    char buffer[4096];
    // The output is drained before waiting for the child, which could otherwise block on a full
    // pipe while the parent waits for it to exit.
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    // Only a successful spawn sets a child to reap.
    if (spawned == 0) waitpid(child, nullptr, 0);
    std::filesystem::remove(input);
    std::vector<std::string> lines;
    std::istringstream stream(output);
    // "-0000" is date's way of writing an offset whose name is "-00" (a zone
    // with no local time yet); the offset itself is zero.
    for (std::string line; std::getline(stream, line);) lines.push_back(line == "-0000" ? "+0000" : line);
    return lines;
}

// The sign is taken off first, as dividing a negative number would put a minus on the minutes too.
// For -12600 the magnitude gives 12600 / 3600 = 3 hours and 210 % 60 = 30 minutes, so "-0330".
// Leftover seconds are dropped.
std::string asDateOffset(std::int64_t seconds) {
    const char sign = seconds < 0 ? '-' : '+';
    const std::int64_t magnitude = seconds < 0 ? -seconds : seconds;
    char text[32];
    std::snprintf(text, sizeof text, "%c%02lld%02lld", sign, static_cast<long long>(magnitude / 3600),
                  static_cast<long long>(magnitude / 60 % 60));
    return text;
}

TEST(SystemTimeZones, AgreeWithTheSystemDateCommand) {
    // Zones ICU's older data has wrong or lacks, zones with half-hour, negative
    // or southern daylight time, and instants from 1950 to after 2037 (where
    // only the file's rule string speaks), around New York's spring change.
    const std::vector<std::string> zones = {
        "Asia/Almaty",    "Asia/Qostanay",       "America/Asuncion", "America/Nuuk",    "America/Ciudad_Juarez",
        "America/New_York", "Europe/Dublin",     "Europe/London",    "Australia/Lord_Howe", "Asia/Kolkata",
        "Asia/Shanghai",  "Pacific/Chatham",     "Africa/Casablanca", "America/Santiago", "Asia/Tehran",
        "UTC",            "EST5EDT",             "Asia/Kathmandu",   "America/St_Johns", "Antarctica/Troll",
    };
    // The pair one second apart requires the new offset to start exactly at the change. The first
    // value is negative, so an instant before the epoch is covered as well.
    const std::vector<std::int64_t> instants = {
        -631152000, 644198400,  1136073600, 1768435200, 1784073600, 1773039599, 1773039600,
        1793491200, 2145916800, 2172873600, 2186006400, 2500000000, 4102444800,
    };
    for (const std::string& name : zones) {
        const auto expected = offsetsByDate(name, instants);
        // date answers with one line per instant. A missing command or a rejected instant leaves
        // fewer lines, and the loop below would then index past the end.
        ASSERT_EQ(expected.size(), instants.size()) << name << ": the date command did not answer";
        const auto zone = systemTimeZone(name, kDatabase);
        ASSERT_NE(zone, nullptr) << name;
        for (std::size_t i = 0; i < instants.size(); ++i) {
            EXPECT_EQ(asDateOffset(offsetSeconds(*zone, instants[i])), expected[i]) << name << " at @" << instants[i];
        }
    }
}

TEST(SystemTimeZones, NamesAreCheckedBeforeTheyBecomePaths) {
    // Area serves as the database root for the refused names, and Outside is a valid zone file
    // beside it. "../Outside" would therefore load if the name were simply joined to the root, so
    // a null result shows that it was refused and not just missing.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tz-names-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "Area");
    std::filesystem::copy_file(kDatabase / "Asia/Shanghai", folder / "Area/Here");
    std::filesystem::copy_file(kDatabase / "Asia/Shanghai", folder / "Outside");
    std::filesystem::create_directory(folder / "Area/Folder");
    std::ofstream(folder / "Area/Text") << "not a zone\n";

    // Joining an empty path adds a trailing separator, so a root written that way must work too.
    EXPECT_NE(systemTimeZone("Area/Here", folder / ""), nullptr);
    for (const char* name : {"", "/etc/localtime", "Area/../Outside", "../Outside", "Area//Here", "Area/./Here",
                             "Area/Here/", "Area/Folder", "Area/Text", "Area/Missing", "Area/He re", "Area/Here\n"}) {
        // An absolute name such as "/etc/localtime" would replace the root altogether when joined
        // with the path operator, and an empty one would name the root folder itself.
        EXPECT_EQ(systemTimeZone(name, folder / "Area"), nullptr) << name;
    }
    std::filesystem::remove_all(folder);

    // "CST" means China here; names the database lacks are unknown.
    const auto china = systemTimeZone("CST", kDatabase);
    ASSERT_NE(china, nullptr);
    EXPECT_EQ(offsetSeconds(*china, 1768435200), 8 * 3600);
    EXPECT_EQ(systemTimeZone("IST", kDatabase), nullptr);
    EXPECT_EQ(systemTimeZone("Mars/Olympus_Mons", kDatabase), nullptr);
}

TEST(SystemTimeZones, DamagedFilesAreRefused) {
    const std::string good = fileBytes(kDatabase / "America/New_York");
    ASSERT_GT(good.size(), 1000u);
    // The untouched bytes must load first; otherwise the refusals below could have a cause other
    // than the damage.
    ASSERT_NE(timeZoneFromTZif("x", good), nullptr);

    auto withByte = [&](std::size_t at, char value) {
        std::string bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // Header counts are four bytes, highest first: 0xFFFFFFF0 is written as FF FF FF F0.
    auto withCount = [&](std::size_t at, std::uint32_t value) {
        std::string bytes = good;
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
        return bytes;
    };
    // The file ends with the footer between two newlines. Searching from size - 2 skips the
    // closing newline and finds the opening one, so the footer goes with both of them.
    const std::string footerless = good.substr(0, good.rfind('\n', good.size() - 2));
    struct Row { const char* what; std::string bytes; };
    // Each row damages one thing in a file that otherwise loads. The count near 2^32 asks for far
    // more data than the file holds, and a size worked out from it in 32 bits could wrap to a
    // small number. "EST5EDT" names a daylight time without saying when it starts or ends.
    const Row rows[] = {
        {"empty", ""},
        {"magic only", "TZif"},
        {"wrong magic", withByte(0, 'X')},
        {"unknown version", withByte(4, '1')},
        {"cut in the header", good.substr(0, 30)},
        {"cut in the first block", good.substr(0, 200)},
        {"cut in the second block", good.substr(0, good.size() - 200)},
        {"no footer line", footerless},
        {"huge transition count", withCount(32, 0xFFFFFFF0u)},
        {"no types", withCount(36, 0)},
        {"bad footer", good.substr(0, good.size() - 1) + "x\n"},
        {"footer with daylight time but no rules", good.substr(0, good.rfind('\n', good.size() - 2)) + "\nEST5EDT\n"},
    };
    for (const Row& row : rows) EXPECT_EQ(timeZoneFromTZif("x", row.bytes), nullptr) << row.what;

    // Leap-second clocks are not civil time.
    if (std::filesystem::exists(kDatabase / "right/UTC")) {
        // Not every system installs the right folder, so this check runs only where it exists.
        EXPECT_EQ(timeZoneFromTZif("x", fileBytes(kDatabase / "right/UTC")), nullptr);
    }
}

TEST(SystemTimeZones, TheDesktopZoneComesFromTZ) {
    const char* saved = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string before = saved ? saved : "";
    setenv("TZ", ":America/Ciudad_Juarez", 1);
    // The leading colon is part of the TZ notation and must not end up in the identifier. A
    // failure here does not leave the test, so the variable is still restored.
    EXPECT_EQ(systemTimeZoneIdentifier(), "America/Ciudad_Juarez");
    // An unset TZ and an empty one mean different things, so the variable is removed again if it
    // was not there before.
    if (saved) {
        setenv("TZ", before.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
}

}  // namespace
}  // namespace tavrin
