#!/usr/bin/env bash
# The own directory index beside fd and plocate on the same generated trees,
# with the ratio of their times.
#
#   bench/files-compare.sh [--cores LIST] [--index-only] [BUILD_DIR] [WORK_DIR] [ROUNDS]
#
# --cores pins all three programs to the same processors (taskset -c LIST;
# by default every processor this script may use): fd and updatedb size
# their thread pools by the processors they may run on, as our scan does.
# --index-only stops after the index part.
# BUILD_DIR defaults to build/release (configured with the release preset);
# WORK_DIR (default /tmp/lomantis-files-bench) receives a tree of 1,000,000
# names for the scan and one of 250,000 names for the searches; both are
# kept for the next run. ROUNDS (default 5) is the number of measured rounds.
#
# The three programs run in turn, one of each per round (ours, fd, plocate,
# ours, fd, plocate, ...), so a machine whose speed drifts slows all of them
# alike; every figure is the median of the rounds, as wall time and as
# processor time (user + system, of the work measured), which a loaded
# machine inflates less. The load average is printed before each part.
#
# Index: our scan (one scan after a warm-up one in the same process, so
# metadata is cached) against `fdfind -u . ROOT` listing every name and
# against `updatedb` of plocate building its database of the tree. Search:
# our searchNames (p95 over several kinds of query, one thread) against
# `plocate -d DB -i QUERY` on the database and `fdfind -u QUERY ROOT` walking
# the tree each time (the query "report"). fd and plocate match substrings
# only; ours also ranks, matches pinyin and letters in order.
#
# Everything printed goes to standard output only, so the whole report can
# be redirected to a file.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cores=""
index_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) cores="$2"; shift 2 ;;
    --index-only) index_only=1; shift ;;
    --*) echo "usage: $0 [--cores LIST] [--index-only] [BUILD_DIR] [WORK_DIR] [ROUNDS]" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ -n "$cores" ] || cores="$(taskset -pc $$ | sed 's/.*: //')"
taskset -c "$cores" true || { echo "$0: --cores $cores is not a processor list this machine has" >&2; exit 2; }
pin=(taskset -c "$cores")
build="${1:-$root/build/release}"
work="${2:-/tmp/lomantis-files-bench}"
rounds="${3:-5}"
bench="$build/bench/sources/files/tavrin_directory_index_bench"
if [ ! -x "$bench" ]; then
  cmake --preset release -B "$build" >/dev/null
  cmake --build "$build" --target tavrin_directory_index_bench >/dev/null
fi
big="$work/million"
small="$work/quarter"
[ -d "$big" ] || "$bench" make "$big" 1000000
[ "$index_only" = 1 ] || [ -d "$small" ] || "$bench" make "$small" 250000

# The median of the numbers given as arguments.
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'
}

# Runs the command once; prints "WALL CPU" in seconds (CPU = user + system).
timed() {
  local out
  out=$(mktemp)
  /usr/bin/time -f '%e %U %S' -o "$out" "$@" >/dev/null 2>&1 || true
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$out"
  rm -f "$out"
}

echo "== index of 1,000,000 names, all pinned to processors $cores (load average $(cut -d' ' -f1-3 /proc/loadavg))"
fdfind -u . "$big" >/dev/null  # warm the kernel's caches
db="$work/million.db"
ours_wall=() ours_cpu=() fd_wall=() fd_cpu=() up_wall=() up_cpu=()
for ((round = 1; round <= rounds; round++)); do
  report=$("${pin[@]}" "$bench" scan "$big" 1)
  printf '%s\n' "$report"
  ours_wall+=("$(sed -n 's/^scan: .* median \([0-9.]*\) s.*/\1/p' <<<"$report")")
  ours_cpu+=("$(sed -n 's/.*processor time of all threads \([0-9.]*\) s.*/\1/p' <<<"$report")")
  read -r wall cpu < <(timed "${pin[@]}" fdfind -u . "$big")
  fd_wall+=("$wall") fd_cpu+=("$cpu")
  read -r wall cpu < <(timed "${pin[@]}" updatedb -l 0 -U "$big" -o "$db")
  up_wall+=("$wall") up_cpu+=("$cpu")
  echo "round $round: ours ${ours_wall[-1]} s (processor ${ours_cpu[-1]} s), fd ${fd_wall[-1]} s (${fd_cpu[-1]} s)," \
       "updatedb ${up_wall[-1]} s (${up_cpu[-1]} s)"
done
ow=$(median "${ours_wall[@]}") oc=$(median "${ours_cpu[@]}")
fw=$(median "${fd_wall[@]}") fc=$(median "${fd_cpu[@]}")
uw=$(median "${up_wall[@]}") uc=$(median "${up_cpu[@]}")
echo "medians: ours $ow s wall, $oc s processor; fd listing $fw s, $fc s; plocate updatedb $uw s, $uc s"
echo "ratios ours/fd: wall $(ratio "$ow" "$fw"), processor $(ratio "$oc" "$fc");" \
     "ours/plocate: wall $(ratio "$ow" "$uw"), processor $(ratio "$oc" "$uc")"
echo "(load average after: $(cut -d' ' -f1-3 /proc/loadavg))"
[ "$index_only" = 0 ] || exit 0

echo "== name search over 250,000 names (load average $(cut -d' ' -f1-3 /proc/loadavg))"
sdb="$work/quarter.db"
updatedb -l 0 -U "$small" -o "$sdb"
report=$("${pin[@]}" "$bench" search "$small" 250000)
printf '%s\n' "$report"
ours_p95=$(sed -n 's/.*all queries: p50 [0-9.]* ms, p95 \([0-9.]*\) ms/\1/p' <<<"$report")
ours_cpu95=$(sed -n 's/.*processor: p50 [0-9.]* ms, p95 \([0-9.]*\) ms/\1/p' <<<"$report")
pl_wall=() pl_cpu=() fs_wall=() fs_cpu=()
for ((round = 1; round <= rounds; round++)); do
  read -r wall cpu < <(timed "${pin[@]}" plocate -d "$sdb" -i report)
  pl_wall+=("$wall") pl_cpu+=("$cpu")
  read -r wall cpu < <(timed "${pin[@]}" fdfind -u report "$small")
  fs_wall+=("$wall") fs_cpu+=("$cpu")
done
pw=$(awk -v s="$(median "${pl_wall[@]}")" 'BEGIN { print s * 1000 }')
pc=$(awk -v s="$(median "${pl_cpu[@]}")" 'BEGIN { print s * 1000 }')
sw=$(awk -v s="$(median "${fs_wall[@]}")" 'BEGIN { print s * 1000 }')
sc=$(awk -v s="$(median "${fs_cpu[@]}")" 'BEGIN { print s * 1000 }')
echo "ours p95 $ours_p95 ms wall, $ours_cpu95 ms processor; plocate $pw ms, $pc ms; fd $sw ms, $sc ms"
echo "ratios ours/plocate: wall $(ratio "$ours_p95" "$pw"), processor $(ratio "$ours_cpu95" "$pc");" \
     "ours/fd: wall $(ratio "$ours_p95" "$sw"), processor $(ratio "$ours_cpu95" "$sc")"

echo "== a new file, found after the watcher's report (load average $(cut -d' ' -f1-3 /proc/loadavg))"
"${pin[@]}" "$bench" watch "$small"
