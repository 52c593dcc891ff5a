#!/usr/bin/env bash
# The own directory index beside fd and plocate on the same generated trees,
# with the ratio of their times.
#
#   bench/files-compare.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR defaults to build/release (configured with the release preset);
# WORK_DIR (default /tmp/lomantis-files-bench) receives a tree of 1,000,000
# names for the scan and one of 250,000 names for the searches; both are
# kept for the next run.
#
# Index: our scan (median of 3, after a warm-up, so metadata is cached)
# against `fdfind -u . ROOT` listing every name and against `updatedb` of
# plocate building its database of the tree. Search: our searchNames (p95 over
# several kinds of query, one thread) against `plocate -d DB -i QUERY` on the
# database and `fdfind -u QUERY ROOT` walking the tree each time (medians of
# 5 runs of the query "report"). fd and plocate match substrings only; ours
# also ranks, matches pinyin and letters in order.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
work="${2:-/tmp/lomantis-files-bench}"
bench="$build/bench/sources/files/tavrin_directory_index_bench"
if [ ! -x "$bench" ]; then
  cmake --preset release -B "$build" >/dev/null
  cmake --build "$build" --target tavrin_directory_index_bench >/dev/null
fi
big="$work/million"
small="$work/quarter"
[ -d "$big" ] || "$bench" make "$big" 1000000
[ -d "$small" ] || "$bench" make "$small" 250000

# Median wall time in seconds of running the command five times.
median_time() {
  local times=()
  for _ in 1 2 3 4 5; do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n 3p
}

echo "== index of 1,000,000 names"
ours_scan=$("$bench" scan "$big" 3 | tee /dev/stderr | sed -n 's/^scan: .* median \([0-9.]*\) s.*/\1/p')
fdfind -u . "$big" >/dev/null  # warm
fd_list=$(median_time fdfind -u . "$big")
db="$work/million.db"
updatedb_time=$(median_time updatedb -l 0 -U "$big" -o "$db")
printf 'ours %.3f s, fd listing %.3f s (ratio %.2f), plocate updatedb %.3f s (ratio %.2f)\n' \
  "$ours_scan" "$fd_list" "$(echo "$ours_scan / $fd_list" | bc -l)" \
  "$updatedb_time" "$(echo "$ours_scan / $updatedb_time" | bc -l)"

echo "== name search over 250,000 names"
ours_search=$("$bench" search "$small" 250000 | tee /dev/stderr | sed -n 's/.*all queries: p50 [0-9.]* ms, p95 \([0-9.]*\) ms/\1/p')
sdb="$work/quarter.db"
updatedb -l 0 -U "$small" -o "$sdb"
plocate_search=$(median_time plocate -d "$sdb" -i report)
fd_search=$(median_time fdfind -u report "$small")
printf 'ours p95 %.2f ms, plocate %.2f ms (ratio %.2f), fd %.2f ms (ratio %.2f)\n' \
  "$ours_search" "$(echo "$plocate_search * 1000" | bc -l)" "$(echo "$ours_search / ($plocate_search * 1000)" | bc -l)" \
  "$(echo "$fd_search * 1000" | bc -l)" "$(echo "$ours_search / ($fd_search * 1000)" | bc -l)"

echo "== a new file, found after the watcher's report"
"$bench" watch "$small"
