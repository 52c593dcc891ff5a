#!/usr/bin/env bash
# Our crawler's content search beside `rg -l` (ripgrep) on the same corpus
# of 20,000 text files (about 200 MB), warm and, when this user may drop the
# page cache, cold; and its name search over a tree of 250,000 names.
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

median_time() {
  local times=()
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 2p
}

for word in quokka 袋鼠; do
  "$bench" content "$corpus" "$word" 1 >/dev/null  # warm the cache
  ours=$("$bench" content "$corpus" "$word" 3)
  rg_time=$(median_time rg -l -i -F "$word" "$corpus")
  ours_time=$(echo "$ours" | sed -n 's/.*total_s=\([0-9.e-]*\).*/\1/p')
  echo "content warm \"$word\": ours $ours | rg -l ${rg_time}s | ratio $(echo "$ours_time / $rg_time" | bc -l | cut -c1-5)"
done
if drop_caches; then
  ours=$("$bench" content "$corpus" quokka 1)
  drop_caches
  start=$(date +%s.%N); rg -l -i -F quokka "$corpus" >/dev/null || true; end=$(date +%s.%N)
  echo "content cold \"quokka\": ours $ours | rg -l $(echo "$end - $start" | bc -l)s"
  drop_caches
  echo "name cold \"report\" over 250,000 names: $("$bench" name "$names" report 1)"
else
  echo "content cold: skipped (dropping the page cache needs root)"
fi
echo "name warm \"report\" over 250,000 names: $("$bench" name "$names" report 3)"
