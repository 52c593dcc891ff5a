#pragma once
// The lines of another program's standard error that its QML engine wrote,
// for end-to-end tests that fail on any QML warning. No Qt here.

#include <sstream>
#include <string>
#include <string_view>

namespace tavrin::testing {

// The lines of a program's standard error that its QML engine wrote: a
// QML file's place ("….qml:12:") or a message naming QML.
inline std::string qmlWarningLines(std::string_view log) {
    std::string lines;
    std::istringstream in{std::string(log)};
    for (std::string line; std::getline(in, line);) {
        if (line.find(".qml:") != std::string::npos || line.find("QML") != std::string::npos ||
            line.find("qrc:/") != std::string::npos) {
            lines += line + "\n";
        }
    }
    return lines;
}

}  // namespace tavrin::testing
