/*
 * Parses desktop entries from strings and checks the values read from them, the choice of
 * translation for a locale, and the error with its line for texts that are refused.
 */
#include "platform/linux/xdg/DesktopEntry.h"

#include <gtest/gtest.h>

namespace tavrin::platform {
namespace {

TEST(DesktopEntry, ReadsLocalisedStringsListsAndEscapes) {
    const auto entry = DesktopEntry::parse(
        "# comment\n"
        "[Desktop Entry]\n"
        "Type = Application\n"
        "Name=Files\n"
        "Name[zh_CN]=文件\n"
        "Name[de]=Dateien\n"
        "Name[sr@latin]=Datoteke\n"
        "Comment=Line\\none\\sand\\\\two\n"
        "Keywords=folder;manager\\;tool;;\n"
        "NoDisplay=true\n"
        "Terminal=yes\n"
        "[Desktop Action New]\n"
        "Name=Should not leak\n");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->string("Type"), "Application");
    EXPECT_EQ(entry->localeString("Name", LocaleNames("zh_CN.UTF-8")), "文件");
    EXPECT_EQ(entry->localeString("Name", LocaleNames("de_AT")), "Dateien");
    EXPECT_EQ(entry->localeString("Name", LocaleNames("sr_RS@latin")), "Datoteke");
    EXPECT_EQ(entry->localeString("Name", LocaleNames("fr_FR")), "Files");
    EXPECT_EQ(entry->localeString("Name", LocaleNames("C")), "Files");
    EXPECT_EQ(entry->string("Comment"), "Line\none and\\two");
    // The escaped semicolon stays inside its item, and the empty item between the last two
    // semicolons is dropped.
    EXPECT_EQ(entry->stringList("Keywords"), (std::vector<std::string>{"folder", "manager;tool"}));
    EXPECT_EQ(entry->boolean("NoDisplay"), true);
    // "yes" is not a boolean in this format, so the result is no value and not false.
    EXPECT_EQ(entry->boolean("Terminal"), std::nullopt);
}

TEST(DesktopEntry, LocaleCandidatesFollowTheDesktopEntryOrder) {
    // The encoding plays no part in the match. Candidates run from the most exact to the most
    // general, and a modifier without a country comes before the bare language.
    EXPECT_EQ(LocaleNames("sr_RS.UTF-8@latin").candidates(),
              (std::vector<std::string>{"sr_RS@latin", "sr_RS", "sr@latin", "sr"}));
    EXPECT_TRUE(LocaleNames("POSIX").candidates().empty());
}

TEST(DesktopEntry, RefusesBrokenFiles) {
    using Kind = DesktopEntryError::Kind;
    struct Case {
        const char* text;
        Kind kind;
        // Lines count from 1, and 0 is for an empty text. A key or another group ahead of [Desktop
        // Entry] is reported where it stands, not at the end of the text.
        std::size_t line;
    };
    const Case cases[] = {
        {"", Kind::missingGroup, 0},
        {"Name=x\n", Kind::missingGroup, 1},
        {"[Other]\nName=x\n", Kind::missingGroup, 1},
        {"[Desktop Entry]\nthis is not a key\n", Kind::malformedLine, 2},
        {"[Desktop Entry]\nNa me=x\n", Kind::malformedLine, 2},
        {"[Desktop Entry]\n[Desktop Entry]\n", Kind::duplicateGroup, 2},
        {"[Desktop Entry]\nName=\xff\xfe\n", Kind::notUtf8, 2},
        {"[Desktop Entry]\n[Broken\n", Kind::malformedLine, 2},
    };
    for (const Case& c : cases) {
        const auto entry = DesktopEntry::parse(c.text);
        ASSERT_FALSE(entry.has_value()) << c.text;
        EXPECT_EQ(entry.error(), (DesktopEntryError{c.kind, c.line})) << c.text;
        EXPECT_FALSE(describe(entry.error()).empty());
    }
}

}  // namespace
}  // namespace tavrin::platform
