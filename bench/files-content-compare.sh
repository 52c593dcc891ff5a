#!/usr/bin/env bash
# Our crawler's content search beside `rg -l` (ripgrep) on the same corpus
# of 20,000 text files (about 200 MB), warm and, when asked, cold; and its
# name search over a tree of 250,000 names beside `fdfind -u` (fd). Each
# figure pairs ours with the peer's, run in turn; both report wall and
# processor time (user, system), and the content search's found files are
# compared with rg's: each side's count and the files only one side found.
#
#   bench/files-content-compare.sh [--cores LIST] [--drop-caches] [--compare-build DIR] [BUILD_DIR] [WORK_DIR]
#
# --cores LIST: ours and the peers run pinned to these processors (taskset
# -c LIST), so both search with the same cores. --drop-caches: also measure
# cold runs, dropping the page cache before each (this drops it for the
# whole machine and needs root; never done unless asked). --compare-build
# DIR: another build's content search (its tavrin_file_search_bench, built
# already) runs in the same warm rounds, between ours and rg, so a change
# is measured beside the build before it under the same load. BUILD_DIR defaults to build/release; WORK_DIR (default
# /tmp/lomantis-content-bench) keeps the corpus for the next run. With
# LOMANTIS_BENCH_INDEXER=1 in the environment ours runs as the palette runs
# it, the desktop's index (Tracker on the session bus) beside the walk.
set -euo pipefail

cold=""
pin=()
other=""
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) pin=(taskset -c "$2"); shift 2 ;;
    --compare-build) other="$2/bench/sources/files/tavrin_file_search_bench"; shift 2 ;;
    --drop-caches) cold=1; shift ;;
    *) break ;;
  esac
done
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
work="${2:-/tmp/lomantis-content-bench}"
bench="$build/bench/sources/files/tavrin_file_search_bench"
trees="$build/bench/sources/files/tavrin_directory_index_bench"
if [ ! -x "$bench" ] || [ ! -x "$trees" ]; then
  cmake --preset release -B "$build" >/dev/null
  cmake --build "$build" --target tavrin_file_search_bench tavrin_directory_index_bench >/dev/null
fi
corpus="$work/corpus"
names="$work/quarter"
[ -d "$corpus" ] || "$bench" corpus "$corpus"
[ -d "$names" ] || "$trees" make "$names" 250000

drop_caches() { sync; echo 3 >/proc/sys/vm/drop_caches; }
if [ -n "$cold" ] && [ ! -w /proc/sys/vm/drop_caches ]; then
  echo "--drop-caches: this user may not drop the page cache" >&2
  exit 2
fi

# One run of a peer: "wall_s=… user_s=… sys_s=…". A peer that finds
# nothing ends with status 1 (rg, for text in a Latin-1 file): still a run.
peer() { { /usr/bin/time -f "wall_s=%e user_s=%U sys_s=%S" "${pin[@]}" "$@" 2>&1 >/dev/null || true; } | tail -1; }
# One run of ours, pinned like the peer; `base` the same of the other build.
ours() { "${pin[@]}" "$bench" "$@"; }
base() { "${pin[@]}" "$other" "$@"; }
if [ -n "$other" ] && [ ! -x "$other" ]; then
  echo "--compare-build: no $other" >&2
  exit 2
fi
wall() { sed -n 's/.*\(total_s\|wall_s\)=\([0-9.]*\).*/\2/p' <<<"$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# The files each found for one word: the counts and what only one side found.
compare_found() {
  local word=$1 ours rgs
  ours=$(mktemp)
  rgs=$(mktemp)
  "$bench" paths "$corpus" "$word" | sort >"$ours"
  rg -l -i -F "$word" "$corpus" | sort >"$rgs" || true
  echo "found \"$word\": ours $(wc -l <"$ours") files, rg $(wc -l <"$rgs") files," \
    "only ours $(comm -23 "$ours" "$rgs" | wc -l), only rg $(comm -13 "$ours" "$rgs" | wc -l)"
  comm -23 "$ours" "$rgs" | head -5 | sed 's/^/  only ours: /'
  comm -13 "$ours" "$rgs" | head -5 | sed 's/^/  only rg:   /'
  rm -f "$ours" "$rgs"
}

echo "load average: $(cat /proc/loadavg)${pin[*]:+, pinned: ${pin[*]}}"
# Ours and the peer in turn, three times each: compare the pairs. "invoice"
# is in nearly every file: its first batch is the time to the first rows.
for word in quokka 袋鼠 invoice café; do
  ours content "$corpus" "$word" 1 >/dev/null  # warm the cache
  for round in 1 2 3; do
    ours=$(ours content "$corpus" "$word" 1)
    [ -z "$other" ] || before=$(base content "$corpus" "$word" 1)
    theirs=$(peer rg -l -i -F "$word" "$corpus")
    line="content warm \"$word\" #$round: ours $ours | "
    [ -z "$other" ] || line+="base $before | "
    line+="rg -l $theirs | ratio $(ratio "$(wall "$ours")" "$(wall "$theirs")")"
    [ -z "$other" ] || line+=", base $(ratio "$(wall "$before")" "$(wall "$theirs")")"
    echo "$line"
  done
  compare_found "$word"
done
if [ -n "$cold" ]; then
  for round in 1 2 3; do
    drop_caches
    ours=$(ours content "$corpus" quokka 1)
    drop_caches
    theirs=$(peer rg -l -i -F quokka "$corpus")
    echo "content cold \"quokka\" #$round: ours $ours | rg -l $theirs | ratio $(ratio "$(wall "$ours")" "$(wall "$theirs")")"
  done
  for round in 1 2 3; do
    drop_caches
    ours=$(ours name "$names" report 1)
    drop_caches
    echo "name cold \"report\" over 250,000 names #$round: ours $ours | fdfind -u $(peer fdfind -u report "$names")"
  done
else
  echo "cold runs: skipped (pass --drop-caches to drop the page cache before each)"
fi
for round in 1 2 3; do
  echo "name warm \"report\" over 250,000 names #$round: ours $(ours name "$names" report 1) | fdfind -u $(peer fdfind -u report "$names")"
done
echo "load average: $(cat /proc/loadavg)"
