#!/usr/bin/env bash
# The speed a user feels, timed from outside through the X server, side by
# side with another launcher given on the command line:
#
#   bench/startup-compare.sh [--runs N] [--build DIR] [--peer 'COMMAND ...']
#
# Runs inside scripts/with-peers.sh (Xvfb, a private D-Bus with the keyring,
# private XDG folders) over 500 generated desktop entries, which both
# programs read. Each program is started once untimed (caches filled, as on
# any second start), then N times (default 5) in turn; for each start the
# window watcher (tavrin_window_watch) reports:
#   mapped_ms       exec until the window is mapped;
#   first_frame_ms  exec until its first drawing;
#   key_drawn_ms    "report" typed a key at a time, each key until the
#                   first drawing of the new list: for ours the first
#                   drawing at least the query intake's typing pause of
#                   120 ms after the key (the typed text shows at once), so
#                   "after pause" subtracts it; p50 and p95;
#   key_final_ms    ours only: until the last drawing that changed the
#                   list's first rows (window rows 60..268, below the query
#                   field), before a quiet gap: the list in its final look,
#                   icons included, also when they come a frame after the
#                   texts; "after pause" subtracts the pause too;
#   key_ms          until the window's last drawing before a quiet gap of
#                   250 ms: includes our window's height animation and, at
#                   times, a text cursor blink;
#   key_cpu_ms      the program's processor time over that same span (all
#                   threads): the figure that holds on a loaded machine;
#   anon_kb         the program's anonymous memory after the typing;
#   summon_ms       ours only: after the first drawing the palette is hidden
#                   with Escape and called back with its hot key (Alt+Space),
#                   the first summon after start: key until mapped again;
#   summon_drawn_ms until its first drawing after that;
#   summon_settled_ms until its last drawing before a quiet gap;
#   summon_cpu_ms   the program's processor time over that span.
# Prints the medians of both programs and their ratio (ours / the peer's).
# Without --peer, only our own figures are printed.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/release"
runs=5
peer=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --peer) peer="$2"; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--build DIR] [--peer 'COMMAND ...']" >&2; exit 2 ;;
  esac
done

watch="$build/bench/app/tavrin_window_watch"
app="$build/src/app/lomantis"
if [ ! -x "$watch" ] || [ ! -x "$app" ]; then
  cmake --preset release >/dev/null
  cmake --build "$build" --target tavrin_window_watch lomantis >/dev/null
fi

if [ -z "${LOMANTIS_PEERS_SCRATCH:-}" ]; then
  exec bash "$root/scripts/with-peers.sh" bash "$0" --runs "$runs" --build "$build" --peer "$peer"
fi

mkdir -p "$XDG_DATA_HOME/applications"
for i in $(seq 1 500); do
  printf '[Desktop Entry]\nType=Application\nName=Bench Application %03d\nName[zh_CN]=测试应用 %03d\nComment=Generated entry %d\nExec=/bin/true %%U\nIcon=utilities-terminal\nCategories=Utility;\n' \
    "$i" "$i" "$i" >"$XDG_DATA_HOME/applications/bench-app-$i.desktop"
done
# The palette opens at once, without the first-run window.
mkdir -p "$XDG_CONFIG_HOME/com.kordel.tavrin"

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# measure NAME PAUSE_MS [--summon] -- COMMAND...: one untimed start, then $runs timed ones.
measure() {
  local name="$1" pause="$2"; shift 2
  local flags=()
  while [ "$1" != "--" ]; do flags+=("$1"); shift; done
  shift
  "$watch" "${flags[@]}" --keys report --after "$pause" -- "$@" >/dev/null 2>&1 || true
  for _ in $(seq "$runs"); do
    "$watch" "${flags[@]}" --keys report --after "$pause" -- "$@" >>"$out/$name" 2>/dev/null || true
  done
}

median() {  # median of the figure $2 in file $1
  awk -v k="$2" '$1 == k { print $2 }' "$1" | sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "nan" }'
}

measure ours 120 --summon --band 60:268 -- "$app" --show-search
# shellcheck disable=SC2086
[ -n "$peer" ] && measure peer 0 -- $peer

printf '%-18s %10s %10s %8s\n' figure ours peer ratio
for key in mapped_ms first_frame_ms key_drawn_ms_p50 key_drawn_ms_p95 key_final_ms_p50 key_final_ms_p95 key_ms_p50 key_ms_p95 key_cpu_ms_p50 key_cpu_ms_p95 anon_kb rss_kb summon_ms summon_drawn_ms summon_settled_ms summon_cpu_ms; do
  a="$(median "$out/ours" "$key")"
  b="nan"
  [ -n "$peer" ] && b="$(median "$out/peer" "$key")"
  awk -v k="$key" -v a="$a" -v b="$b" 'BEGIN {
    r = (b == "nan" || b + 0 == 0) ? "-" : sprintf("%.2f", a / b)
    printf "%-18s %10s %10s %8s\n", k, a, b, r
  }'
done
for key in key_drawn_ms_p50 key_drawn_ms_p95 key_final_ms_p50 key_final_ms_p95; do
  a="$(median "$out/ours" "$key")"
  awk -v k="$key" -v a="$a" 'BEGIN { printf "%-18s %10.1f   (ours, after the 120 ms typing pause)\n", k, a - 120 }'
done
