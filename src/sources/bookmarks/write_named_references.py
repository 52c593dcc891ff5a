"""Writes the table of HTML's named character references for the bookmark
reader: every name browsers know, with the one or two characters it
stands for, sorted by name (bytes), from the table Python's standard
library keeps (html.entities.html5, the HTML standard's list), and the
lengths of the longest name and of the longest legacy name.

A name ends in ";" except the legacy names browsers also take without it.
The including source defines NamedCharacterReference {name, first, second}.

usage: write_named_references.py OUTPUT
"""
import html.entities
import os
import sys


def main(output):
    table = html.entities.html5
    legacy = [name for name in table if not name.endswith(";")]
    lines = [
        "// Written at build time by write_named_references.py from Python's",
        "// html.entities.html5; do not edit.",
        f"constexpr std::size_t longestReferenceName = {max(map(len, table))};",
        f"constexpr std::size_t longestLegacyReferenceName = {max(map(len, legacy))};",
        f"// {len(table)} names, sorted by their bytes.",
        "constexpr NamedCharacterReference namedCharacterReferences[] = {",
    ]
    for name in sorted(table, key=lambda n: n.encode("ascii")):
        characters = [ord(c) for c in table[name]]
        if not 1 <= len(characters) <= 2 or not name.isascii():
            sys.exit(f"unexpected reference {name!r}")
        first = characters[0]
        second = characters[1] if len(characters) == 2 else 0
        lines.append(f'    {{"{name}", 0x{first:X}, 0x{second:X}}},')
    lines.append("};")
    aside = output + ".new"
    with open(aside, "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")
    os.replace(aside, output)


if __name__ == "__main__":
    main(sys.argv[1])
