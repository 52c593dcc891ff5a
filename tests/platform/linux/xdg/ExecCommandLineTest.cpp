/*
 * Expands Exec lines into argument vectors and compares them whole, or checks the error for lines
 * and targets that are refused. The result is a list of commands, because a code for a single file
 * yields one command for each target. No shell takes part, so characters such as ; | > $ stay
 * ordinary text.
 */
#include "platform/linux/xdg/ExecCommandLine.h"

#include <gtest/gtest.h>

namespace tavrin::platform {
namespace {

using Commands = std::vector<std::vector<std::string>>;

// The name is not ASCII, so the %c case also shows that such text passes through unchanged.
ExecContext contextWith(std::vector<std::string> targets) {
    return {.name = "文本编辑器", .icon = "org.example.Edit", .desktopFilePath = "/usr/share/applications/edit.desktop",
            .targets = std::move(targets)};
}

TEST(ExecCommandLine, ExpandsFieldCodesIntoSeparateArguments) {
    struct Case {
        const char* exec;
        std::vector<std::string> targets;
        Commands expected;
    };
    // With two targets %f gives two commands and %F one command with both; with none, one command
    // remains without the argument. %F drops a web address because it takes local files only,
    // while %U keeps it. Escapes are undone in two steps: in the Exec text \\$HOME first becomes
    // \$HOME by the rule for strings, then $HOME by the rule for quotes. The first step precedes
    // splitting, so \t outside quotes separates two arguments.
    const Case cases[] = {
        {"edit %F", {"/tmp/a b.txt", "/tmp/c"}, {{"edit", "/tmp/a b.txt", "/tmp/c"}}},
        {"edit %F", {}, {{"edit"}}},
        {"edit %f", {"/tmp/a", "/tmp/b"}, {{"edit", "/tmp/a"}, {"edit", "/tmp/b"}}},
        {"edit %f", {}, {{"edit"}}},
        {"vlc bluray://%f", {}, {{"vlc", "bluray://"}}},
        {"edit --open=%u --new", {}, {{"edit", "--open=", "--new"}}},
        {"edit --file=%f", {"/tmp/a"}, {{"edit", "--file=/tmp/a"}}},
        {"edit %U", {"https://example.com/?q=1&x=2", "/tmp/a"}, {{"edit", "https://example.com/?q=1&x=2", "/tmp/a"}}},
        {"edit %u", {"https://a.example", "https://b.example"}, {{"edit", "https://a.example"}, {"edit", "https://b.example"}}},
        {"edit %F", {"file:///tmp/with%20space", "https://example.com/"}, {{"edit", "/tmp/with space"}}},
        {"edit %i %c %k", {}, {{"edit", "--icon", "org.example.Edit", "文本编辑器", "/usr/share/applications/edit.desktop"}}},
        {"edit 100%% %d %D %n %N %v %m", {}, {{"edit", "100%"}}},
        {"edit", {"/tmp/ignored"}, {{"edit"}}},
        {"\"/opt/My App/run\" --flag \"two words\" \"\"", {}, {{"/opt/My App/run", "--flag", "two words", ""}}},
        {"sh -c \"echo \\\\\"hi\\\\\" \\\\$HOME\"", {}, {{"sh", "-c", "echo \"hi\" $HOME"}}},
        {"\"run\\sthis\" arg\\ttab", {}, {{"run this", "arg", "tab"}}},
        {"edit ; rm -rf ~ | cat > /x", {}, {{"edit", ";", "rm", "-rf", "~", "|", "cat", ">", "/x"}}},
        {"edit %f", {"/tmp/$(reboot);`id` \"q\"'"}, {{"edit", "/tmp/$(reboot);`id` \"q\"'"}}},
    };
    for (const Case& c : cases) {
        const auto commands = expandExecCommand(c.exec, contextWith(c.targets));
        ASSERT_TRUE(commands.has_value()) << c.exec << " -> " << describe(commands.error());
        EXPECT_EQ(*commands, c.expected) << c.exec;
    }
}

// An empty icon drops both "--icon" and its value, and an empty path drops %k, so no empty
// argument is left behind.
TEST(ExecCommandLine, WithoutIconTheIconCodeGivesNothing) {
    ExecContext context = contextWith({});
    context.icon.clear();
    context.desktopFilePath.clear();
    EXPECT_EQ(expandExecCommand("edit %i %k", context), (Commands{{"edit"}}));
}

TEST(ExecCommandLine, RefusesHostileOrMalformedValues) {
    struct Case {
        // A std::string with an explicit length is needed here, since a C string would end at the
        // NUL in the last case.
        std::string exec;
        std::vector<std::string> targets;
        ExecError error;
    };
    // "   %f" counts as empty because without a target nothing is left to run. A list code must be
    // an argument of its own, so "--files=%F" is refused even with no targets. The target "-rf" is
    // refused since the program would take it for an option.
    const Case cases[] = {
        {"", {}, ExecError::empty},
        {"   %f", {}, ExecError::empty},
        {"\"\" arg", {}, ExecError::empty},
        {"edit \"unterminated", {}, ExecError::unterminatedQuote},
        {"edit %x", {}, ExecError::unknownFieldCode},
        {"edit %", {}, ExecError::unknownFieldCode},
        {"sh -c \"cat %f\"", {"/tmp/a"}, ExecError::fieldCodeInQuotes},
        {"edit --files=%F", {}, ExecError::misplacedListCode},
        {"edit x%U", {}, ExecError::misplacedListCode},
        {"edit %f %u", {}, ExecError::severalFileCodes},
        {"edit %F %F", {}, ExecError::severalFileCodes},
        {"edit %f", {"-rf"}, ExecError::invalidTarget},
        {"edit %f", {"relative/path"}, ExecError::invalidTarget},
        {"edit %f", {std::string("/tmp/a\0b", 8)}, ExecError::invalidTarget},
        {std::string("edit\0 x", 7), {}, ExecError::nulCharacter},
    };
    for (const Case& c : cases) {
        const auto commands = expandExecCommand(c.exec, contextWith(c.targets));
        ASSERT_FALSE(commands.has_value()) << c.exec;
        EXPECT_EQ(commands.error(), c.error) << c.exec;
        EXPECT_FALSE(describe(c.error).empty());
    }
}

}  // namespace
}  // namespace tavrin::platform
