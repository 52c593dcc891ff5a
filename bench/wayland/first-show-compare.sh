#!/usr/bin/env bash
# The palette's first show after start on X11 and under Wayland, side by
# side (see first-show-compare.py):
#
#   bench/wayland/first-show-compare.sh [--xwayland [--compare-build DIR]] [--runs N] [--build DIR]
#                                       [--settle SECONDS] [--cores LIST]
#
# --xwayland: the program on KWin's own X server, as a Plasma Wayland
# session starts it, against the native Wayland client (else X11 on an X
# server of its own against Wayland); --compare-build DIR adds DIR's
# program on XWayland (figures before and after a change in one run).
# Release build by default (build/release, built when missing). --cores
# pins the whole run (the desktop, the X server, the program) to those CPUs.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/release"
args=()
pin=()
session=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --cores) pin=(taskset -c "$2"); shift 2 ;;
    --xwayland) session=(--xwayland); args+=("$1"); shift ;;
    --compare-build) export LOMANTIS_COMPARE_BINARY="$2/src/app/lomantis"; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
# The fake-input client: the bench's own build of it (release), else the tests'.
fakeinput="$build/bench/wayland/tavrin_fakeinput"
[ -x "$fakeinput" ] || fakeinput="$build/tests/wayland/tavrin_fakeinput"
if [ ! -x "$build/src/app/lomantis" ] || [ ! -x "$fakeinput" ]; then
  cmake --preset release >/dev/null
  cmake --build "$build" --target lomantis tavrin_fakeinput >/dev/null
  fakeinput="$build/bench/wayland/tavrin_fakeinput"
fi
export LOMANTIS_BINARY="$build/src/app/lomantis" FAKEINPUT="$fakeinput"
exec "${pin[@]}" bash "$root/scripts/with-kde-session.sh" "${session[@]}" /usr/bin/python3 "$root/bench/wayland/first-show-compare.py" "${args[@]}"
