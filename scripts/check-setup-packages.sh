#!/usr/bin/env bash
# Checks that every program the tests, scripts, benchmarks and CMake checks call comes
# from a Debian package that scripts/setup.sh installs on a fresh Debian 12
# machine: the package is named in setup.sh's PACKAGES, pulled in by them
# (their dependency closure, without recommends), or of priority
# required/important (on every machine).
#
# The programs are found by their names: the first quoted word of a list in
# the C++ and Python tests (the argument vectors they start), quoted words
# in the scripts and CMake files, the commands of execute_process, find_program and add_test, and the first
# word of each script line. A word that names no installed program is not a
# program call; one that does is resolved to its file and its package with
# dpkg -S. Programs outside /usr and /bin (the build's own, ~/.local) are
# not the distribution's and are skipped.
#
# Usage: scripts/check-setup-packages.sh [ROOT]   (default: the project's root)
# Exit 0 when every program is covered, 1 with the list when not, 2 when the
# check cannot run (no dpkg or apt data).
set -uo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root" || exit 2
[ -f scripts/setup.sh ] || { echo "no scripts/setup.sh under $root" >&2; exit 2; }
command -v dpkg-query >/dev/null && command -v apt-cache >/dev/null || { echo "needs dpkg and apt" >&2; exit 2; }

packages=$(sed -n '/^PACKAGES=(/,/^)/p' scripts/setup.sh | sed 's/#.*//' | tr ' \t' '\n\n' |
           grep -E '^[a-z0-9][a-z0-9.+-]+$' | sort -u)
[ -n "$packages" ] || { echo "no PACKAGES list in scripts/setup.sh" >&2; exit 2; }
# The closure, alternatives and virtual packages included ("<name>" lines).
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
            --no-enhances $packages 2>/dev/null | grep -vE '^\s' | tr -d '<>' | sort -u)
[ "$(echo "$closure" | wc -l)" -gt "$(echo "$packages" | wc -l)" ] ||
  { echo "apt knows no dependencies of the listed packages (run apt-get update)" >&2; exit 2; }

sources=(tests scripts bench cmake CMakeLists.txt)
words=$( {
  grep -rhoE '[[{(]\s*"[a-z][a-z0-9_.+-]+"\s*,' "${sources[@]}" --include=*.cpp --include=*.h --include=*.py \
       2>/dev/null | grep -oE '"[^"]+"' | tr -d '"'
  grep -rhoE '"[a-z][a-z0-9_.+-]+"' "${sources[@]}" --include=*.sh --include=*.cmake --include=CMakeLists.txt \
       2>/dev/null | tr -d '"'
  grep -rhoE '(execute_process\(COMMAND|find_program\([A-Za-z_]+( NAMES)?|add_test\(NAME [^ ]+ COMMAND) [a-z][a-z0-9_.+-]+' \
       "${sources[@]}" --include=*.cmake --include=CMakeLists.txt 2>/dev/null | awk '{print $NF}'
  grep -rhoE '^\s*(exec |\$SUDO |sudo |env )?[a-z][a-z0-9_.+-]+=?' scripts tests bench --include=*.sh 2>/dev/null | grep -v '=$' | awk '{print $NF}'
} | sort -u)

# Words that name an installed program only by chance (shell words, common nouns).
ignored=" assistant designer dir display editor file linguist login open project qml red scalar size stream test true false
 then else elif done case esac for while until do if fi in return local export set unset shift read echo printf cd exit
 trap wait kill command type source eval exec "

declare -A programOf  # the program's file -> the word
for word in $words; do
  case "$ignored" in *" $word "*) continue ;; esac
  path=$(type -P "$word" 2>/dev/null) || continue
  case "$path" in /usr/*|/bin/*|/sbin/*) ;; *) continue ;; esac
  programOf["$path"]=$word
  real=$(readlink -f "$path")
  [ "$real" = "$path" ] || programOf["$real"]=$word
done
[ ${#programOf[@]} -gt 0 ] || { echo "no programs found" >&2; exit 2; }

# One dpkg -S for every file; a merged /usr may have recorded /bin/x for /usr/bin/x.
queries=()
for path in "${!programOf[@]}"; do
  queries+=("$path")
  case "$path" in /usr/bin/*|/usr/sbin/*) queries+=("${path#/usr}") ;; esac
done
declare -A packageOf  # the word -> its package
while IFS= read -r line; do
  package=${line%%: *}; file=${line#*: }
  package=${package%%,*}; package=${package%%:*}  # "a, b: file" and "pkg:arch"
  word=${programOf["$file"]:-${programOf["/usr$file"]:-}}
  [ -n "$word" ] && [ -z "${packageOf[$word]:-}" ] && packageOf["$word"]=$package
done < <(dpkg -S "${queries[@]}" 2>/dev/null | grep -v '^diversion by ')

missing=()
for word in "${!packageOf[@]}"; do
  package=${packageOf[$word]}
  case "$(dpkg-query -W -f='${Priority}' "$package" 2>/dev/null)" in required|important) continue ;; esac
  grep -qxF "$package" <<<"$closure" && continue
  missing+=("$word ($package)")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "called by the tests or scripts, but scripts/setup.sh does not install:"
  printf '  %s\n' "${missing[@]}" | sort
  exit 1
fi
echo "the ${#packageOf[@]} programs the tests and scripts call come from packages scripts/setup.sh installs"
