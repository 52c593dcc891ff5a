#!/usr/bin/env bash
# Our crawler's content search beside `rg -l` (ripgrep) on the same corpus
# of 20,000 text files (about 200 MB), warm and, when this user may drop the
# page cache, cold; and its name search over a tree of 250,000 names beside
# `fdfind -u` (fd). Each figure pairs ours with the peer's, run in turn;
# both report wall and processor time (user, system).
#
#   bench/files-content-compare.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR defaults to build/release; WORK_DIR (default
# /tmp/lomantis-content-bench) keeps the corpus for the next run.
set -euo pipefail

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

drop_caches() { sync; echo 3 >/proc/sys/vm/drop_caches 2>/dev/null; }
can_drop() { [ -w /proc/sys/vm/drop_caches ]; }

# One run of a peer: "wall_s=… user_s=… sys_s=…".
peer() { /usr/bin/time -f "wall_s=%e user_s=%U sys_s=%S" "$@" 2>&1 >/dev/null | tail -1; }

echo "load average: $(cat /proc/loadavg)"
# Ours and the peer in turn, three times each: compare the pairs.
for word in quokka 袋鼠; do
  "$bench" content "$corpus" "$word" 1 >/dev/null  # warm the cache
  for round in 1 2 3; do
    echo "content warm \"$word\" #$round: ours $("$bench" content "$corpus" "$word" 1) | rg -l $(peer rg -l -i -F "$word" "$corpus")"
  done
done
if can_drop; then
  for round in 1 2 3; do
    drop_caches
    ours=$("$bench" content "$corpus" quokka 1)
    drop_caches
    echo "content cold \"quokka\" #$round: ours $ours | rg -l $(peer rg -l -i -F quokka "$corpus")"
  done
  for round in 1 2 3; do
    drop_caches
    ours=$("$bench" name "$names" report 1)
    drop_caches
    echo "name cold \"report\" over 250,000 names #$round: ours $ours | fdfind -u $(peer fdfind -u report "$names")"
  done
else
  echo "cold runs: skipped (dropping the page cache needs root)"
fi
for round in 1 2 3; do
  echo "name warm \"report\" over 250,000 names #$round: ours $("$bench" name "$names" report 1) | fdfind -u $(peer fdfind -u report "$names")"
done
echo "load average: $(cat /proc/loadavg)"
