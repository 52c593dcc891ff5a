#pragma once
// Turns a desktop entry's Exec value into argument vectors, never a shell
// command line.
//
// The value has its string escapes decoded first (\s, \\ ...), then it is
// split into arguments: white space separates; a double-quoted argument keeps
// its spaces and decodes \" \` \$ \\ . Characters a shell would treat
// specially (; | & $ < > ...) are ordinary characters here, since no shell
// ever sees the result.
//
// Field codes:
//   %f  one local file per launch     %F  all local files, one argument each
//   %u  one URL (or path) per launch  %U  all URLs, one argument each
//   %i  "--icon" and the Icon value, or nothing without an icon
//   %c  the translated Name           %k  the desktop file's path, or nothing
//   %%  a literal "%"                 %d %D %n %N %v %m  removed (deprecated)
// Refused: an unknown code, a lone "%", a code inside a quoted argument (it
// would splice a file name into a script), %F %U %i not standing alone, more
// than one of %f %F %u %U, an unterminated quote, a NUL, an empty command.
//
// Targets must be absolute paths or absolute URLs ("scheme:..."); anything
// else, such as a name beginning with "-" that a program would read as an
// option, is refused. %f and %F turn "file:" URLs into paths and skip other
// URLs. With %f or %u and several targets the program runs once per target;
// with no file code the targets are not passed. Launched with no file, an
// argument that is only %f or %u is left out, and a code inside a longer
// argument expands to nothing ("bluray://%f" gives "bluray://").
//
// Expanded values always stay one argument each, whatever they contain.
// Pure; any thread.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::platform {

enum class ExecError {
    empty,              // no program to run
    unterminatedQuote,  // a double quote without its closing partner
    unknownFieldCode,   // "%x" for an x outside the list, or a trailing "%"
    fieldCodeInQuotes,  // a field code inside a double-quoted argument
    misplacedListCode,  // %F, %U or %i inside a longer argument
    severalFileCodes,   // more than one of %f %F %u %U
    invalidTarget,      // a target that is not an absolute path or URL, or holds a NUL
    nulCharacter,       // the value itself holds a NUL
};

// The user-facing simplified-Chinese text, localised when shown.
std::string describe(ExecError error);

struct ExecContext {
    std::string name;                  // %c
    std::string icon;                  // %i; empty for none
    std::string desktopFilePath;       // %k; empty for none
    std::vector<std::string> targets;  // files or URLs to open
};

// One argument vector per program start; argv[0] is the program.
std::expected<std::vector<std::vector<std::string>>, ExecError> expandExecCommand(std::string_view execValue,
                                                                                  const ExecContext& context);

}  // namespace tavrin::platform
