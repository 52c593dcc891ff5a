/*
 * Finds built-in alias names by exact bundle identifier in small constant tables and returns
 * copies of them. An identifier that no table holds gives an empty list.
 */
#include "sources/apps/ApplicationAliasTables.h"

#include <array>
#include <map>

namespace tavrin {
namespace {

using AliasTable = std::map<std::string, std::vector<std::string>, std::less<>>;

// Kept as a table of its own because inputMethodAliases reads it without the others.
const AliasTable& inputMethodTable() {
    static const AliasTable table = {
        {"com.bytedance.inputmethod.doubaoime", {"豆包"}},
        {"com.bytedance.inputmethod.doubaoime.settings", {"豆包"}},
    };
    return table;
}

const AliasTable& finderTable() {
    static const AliasTable table = {{"com.apple.finder", {"访达", "Finder"}}};
    return table;
}

const AliasTable& chromeTable() {
    static const AliasTable table = {{"com.google.chrome", {"谷歌浏览器", "Chrome浏览器"}}};
    return table;
}

const AliasTable& ownApplicationTable() {
    static const AliasTable table = {{"com.kordel.tavrin", {"Lomantis"}}};
    return table;
}

// Appends and never clears, so the aliases of several tables add up in `out`. The key must already
// be lower-cased, since the comparison is exact. The transparent comparator lets a string_view be
// looked up without building a string.
void appendFrom(const AliasTable& table, std::string_view key, std::vector<std::string>& out) {
    if (const auto found = table.find(key); found != table.end()) out.insert(out.end(), found->second.begin(), found->second.end());
}

}  // namespace

std::vector<std::string> builtInAliases(std::string_view lowerIdentifier) {
    std::vector<std::string> aliases;
    for (const AliasTable* table : {&inputMethodTable(), &finderTable(), &chromeTable(), &ownApplicationTable()}) {
        appendFrom(*table, lowerIdentifier, aliases);
    }
    return aliases;
}

std::vector<std::string> inputMethodAliases(std::string_view lowerIdentifier) {
    std::vector<std::string> aliases;
    appendFrom(inputMethodTable(), lowerIdentifier, aliases);
    return aliases;
}

}  // namespace tavrin
