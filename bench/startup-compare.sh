#!/usr/bin/env bash
# The speed a user feels, timed from outside through the X server, side by
# side with another launcher given on the command line:
#
#   bench/startup-compare.sh [--runs N] [--build DIR] [--peer 'COMMAND ...']
#                            [--setup bare|desktop|stuck-notifications]
#                            [--cores LIST] [--searches N] [--versus DIR]
#
# The set-up of the desktop both programs start in:
#   bare                 (default) only what scripts/with-peers.sh starts:
#                        the desktop portal and the notification service
#                        that scripts/setup.sh installs are hidden from the
#                        bus (as on a desktop without them), so a call to
#                        either fails at once;
#   desktop              the desktop portal, its KDE back-end and Plasma's
#                        notification service installed, so the bus starts
#                        them on the first call (as on a Plasma desktop);
#                        scripts/setup.sh installs them;
#   stuck-notifications  a notification service that the bus starts on the
#                        first call and that never answers
#                        (tavrin_silent_notifications).
# The peer of the issue's figures is rofi (scripts/setup.sh installs it):
# --peer 'rofi -show drun'.
#
# Both programs run pinned to the same processors (taskset -c LIST), by
# default every processor this script may use; give --cores to keep them off
# processors that other work is using, and quote the load average (printed
# at the end) with the figures.
#
# Runs inside scripts/with-peers.sh (Xvfb, a private D-Bus with the keyring,
# private XDG folders) over 500 generated desktop entries, which both
# programs read. Each program is started once untimed (caches filled, as on
# any second start), then N times (default 5) in turn; for each start the
# window watcher (tavrin_window_watch) reports:
#   mapped_ms       exec until the window is mapped;
#   first_frame_ms  exec until its first drawing;
#   first_frame_cpu_ms  the program's processor time (all threads) until
#                   then: the figure that holds on a loaded machine;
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
#   anon_kb         the program's anonymous memory after the typing and
#                   then N typed searches (--searches, default 50; 0 for
#                   none): each a different query typed a letter every
#                   40 ms, left until the window is quiet, then erased
#                   (tavrin_window_watch --searches); rss_kb likewise;
#   summon_ms       ours only: after the first drawing the palette is hidden
#                   with Escape and called back with its hot key (Alt+Space),
#                   the first summon after start: key until mapped again;
#   summon_drawn_ms until its first drawing after that;
#   summon_settled_ms until its last drawing before a quiet gap;
#   summon_cpu_ms   the program's processor time over that span.
# The two programs start in turn (ours, the peer's, ours, ...). Prints the
# medians and 95th percentiles over the runs of both programs and their
# ratio (ours / the peer's). Without --peer, only our own figures are
# printed.
#
# --versus DIR adds a second build of ours (another build folder, e.g. one
# of the commit before a change), started the same way in the same turns
# (ours, the other build's, the peer's, ...): its figures are printed beside
# ours with the ratio ours / the other build's.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/release"
runs=5
peer=""
setup="bare"
cores=""
searches=50
versus=""
while [ $# -gt 0 ]; do
  case "$1" in
    --setup) setup="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --peer) peer="$2"; shift 2 ;;
    --cores) cores="$2"; shift 2 ;;
    --searches) searches="$2"; shift 2 ;;
    --versus) versus="$2"; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--build DIR] [--peer 'COMMAND ...'] [--setup bare|desktop|stuck-notifications] [--cores LIST] [--searches N] [--versus DIR]" >&2; exit 2 ;;
  esac
done

watch="$build/bench/app/tavrin_window_watch"
app="$build/src/app/lomantis"
silent="$build/bench/app/tavrin_silent_notifications"
if [ ! -x "$watch" ] || [ ! -x "$app" ] || [ ! -x "$silent" ]; then
  cmake --preset release >/dev/null
  cmake --build "$build" --target tavrin_window_watch tavrin_silent_notifications lomantis >/dev/null
fi
case "$setup" in
  bare | stuck-notifications) ;;
  desktop)
    if [ ! -e /usr/share/dbus-1/services/org.freedesktop.portal.Desktop.service ]; then
      echo "$0: --setup desktop needs the desktop portal: run scripts/setup.sh" >&2
      exit 2
    fi ;;
  *) echo "$0: unknown set-up $setup" >&2; exit 2 ;;
esac

if [ -z "${LOMANTIS_PEERS_SCRATCH:-}" ]; then
  exec bash "$root/scripts/with-peers.sh" bash "$0" --runs "$runs" --build "$build" --peer "$peer" --setup "$setup" \
    --searches "$searches" ${cores:+--cores "$cores"} ${versus:+--versus "$versus"}
fi
# The processors both programs are pinned to: by default those this script may use.
[ -n "$cores" ] || cores="$(taskset -pc $$ | sed 's/.*: //')"
taskset -c "$cores" true || { echo "$0: --cores $cores is not a processor list this machine has" >&2; exit 2; }

mkdir -p "$XDG_DATA_HOME/applications"
for i in $(seq 1 500); do
  printf '[Desktop Entry]\nType=Application\nName=Bench Application %03d\nName[zh_CN]=测试应用 %03d\nComment=Generated entry %d\nExec=/bin/true %%U\nIcon=utilities-terminal\nCategories=Utility;\n' \
    "$i" "$i" "$i" >"$XDG_DATA_HOME/applications/bench-app-$i.desktop"
done
# The palette opens at once, without the first-run window.
mkdir -p "$XDG_CONFIG_HOME/com.kordel.tavrin"

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

if [ "$setup" = bare ]; then
  # A service file in the private data folder comes before the system's of
  # the same name: these two fail at once instead of starting anything.
  for name in org.freedesktop.portal.Desktop org.freedesktop.Notifications; do
    printf '[D-BUS Service]\nName=%s\nExec=/bin/false\n' "$name" >"$XDG_DATA_HOME/dbus-1/services/$name.service"
  done
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.ReloadConfig >/dev/null
fi
if [ "$setup" = stuck-notifications ]; then
  printf '[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=%s\n' "$silent" \
    >"$XDG_DATA_HOME/dbus-1/services/org.freedesktop.Notifications.service"
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.ReloadConfig >/dev/null
fi

# start NAME PAUSE_MS [--summon] -- COMMAND...: one timed start, its figures added to $out/NAME.
start() {
  local name="$1" pause="$2"; shift 2
  local flags=()
  while [ "$1" != "--" ]; do flags+=("$1"); shift; done
  shift
  "$watch" "${flags[@]}" --keys report --after "$pause" -- taskset -c "$cores" "$@" >>"$out/$name" 2>/dev/null || true
}

ours=(--summon --band 60:268 -- "$app" --show-search)
other=(--summon --band 60:268 -- "$versus/src/app/lomantis" --show-search)
# shellcheck disable=SC2206
theirs=(-- $peer)
# One untimed start of each (caches filled, as on any second start), without the searches.
start ours 120 "${ours[@]}"
[ -n "$versus" ] && start other 120 "${other[@]}"
[ -n "$peer" ] && start peer 0 "${theirs[@]}"
rm -f "$out/ours" "$out/other" "$out/peer"
for _ in $(seq "$runs"); do
  start ours 120 --searches "$searches" "${ours[@]}"
  [ -n "$versus" ] && start other 120 --searches "$searches" "${other[@]}"
  [ -n "$peer" ] && start peer 0 --searches "$searches" "${theirs[@]}"
done

median() {  # median of the figure $2 in file $1
  awk -v k="$2" '$1 == k { print $2 }' "$1" | sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "nan" }'
}
p95() {  # 95th percentile (nearest rank) of the figure $2 in file $1
  awk -v k="$2" '$1 == k { print $2 }' "$1" | sort -n | awk '{ v[NR] = $1 } END { if (NR) { i = int(NR * 0.95 + 0.999); if (i > NR) i = NR; print v[i] } else print "nan" }'
}

row() {  # LABEL OURS PEERS: one line with the ratio
  awk -v k="$1" -v a="$2" -v b="$3" 'BEGIN {
    r = (a == "nan" || b == "nan" || b + 0 == 0) ? "-" : sprintf("%.2f", a / b)
    printf "%-26s %10s %10s %8s\n", k, a, b, r
  }'
}

echo "set-up: $setup, $runs starts of each, memory after $searches typed searches, both pinned to processors $cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-26s %10s %10s %8s\n' figure ours peer ratio
for key in mapped_ms first_frame_ms first_frame_cpu_ms; do
  for stat in median p95; do
    b="nan"
    [ -n "$peer" ] && b="$("$stat" "$out/peer" "$key")"
    row "$key $stat" "$("$stat" "$out/ours" "$key")" "$b"
  done
done
for key in key_drawn_ms_p50 key_drawn_ms_p95 key_final_ms_p50 key_final_ms_p95 key_ms_p50 key_ms_p95 key_cpu_ms_p50 key_cpu_ms_p95 anon_kb rss_kb summon_ms summon_drawn_ms summon_settled_ms summon_cpu_ms; do
  b="nan"
  [ -n "$peer" ] && b="$(median "$out/peer" "$key")"
  row "$key" "$(median "$out/ours" "$key")" "$b"
done
for key in key_drawn_ms_p50 key_drawn_ms_p95 key_final_ms_p50 key_final_ms_p95; do
  a="$(median "$out/ours" "$key")"
  awk -v k="$key" -v a="$a" 'BEGIN { printf "%-18s %10.1f   (ours, after the 120 ms typing pause)\n", k, a - 120 }'
done
if [ -n "$versus" ]; then
  echo "ours against the build in $versus, same run:"
  printf '%-26s %10s %10s %8s\n' figure ours other ratio
  for key in mapped_ms first_frame_ms first_frame_cpu_ms; do
    for stat in median p95; do
      row "$key $stat" "$("$stat" "$out/ours" "$key")" "$("$stat" "$out/other" "$key")"
    done
  done
  for key in key_final_ms_p50 key_final_ms_p95 anon_kb summon_ms summon_drawn_ms; do
    row "$key" "$(median "$out/ours" "$key")" "$(median "$out/other" "$key")"
  done
fi
# The anonymous memory of each start, in order: its spread beside the median.
for who in ours other peer; do
  [ -s "$out/$who" ] || continue
  echo "anon_kb of each start ($who): $(awk '$1 == "anon_kb" { printf "%s ", $2 }' "$out/$who")"
done
