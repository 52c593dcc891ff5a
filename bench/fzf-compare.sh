#!/usr/bin/env bash
# Compares our matcher with `fzf --filter` on the same generated name lists
# and queries, and prints the ratio of their times and their memory per name.
#
#   bench/fzf-compare.sh [BUILD_DIR] [SIZES...]
#
# BUILD_DIR defaults to build/release (configured with the release preset);
# SIZES default to 10000 100000 250000.
#
# Times: ours is the median per query of matching all prepared profiles (the
# query is prepared inside the timed part; profiles are built once, as an
# index keeps them); fzf's is the median wall time of one `fzf --filter` run
# per query, which includes reading the list, as fzf must. fzf is timed both
# pinned to one core (as our matcher runs) and with all cores.
# Memory: ours is the heap taken by the prepared profiles per name; fzf's is
# its peak resident size with the list minus that with a one-line list,
# per name.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 250000)

matcher="$build/bench/core/text/tavrin_match_names"
if [ ! -x "$matcher" ]; then
  cmake --preset release -B "$build" >/dev/null
  cmake --build "$build" --target tavrin_match_names >/dev/null
fi
command -v fzf >/dev/null || { echo "fzf is not installed (scripts/setup.sh installs it)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

queries="$work/queries.txt"
{
  printf '%s\n' rep 项目 ditu zsyh zqxjv
  printf 'q%.0s' $(seq 200); printf '\n'
} >"$queries"

now_ns() { date +%s%N; }

# Median wall time in ms of a command run 5 times, stdin from $1.
median_ms() {
  local input="$1"; shift
  local times=()
  for _ in 1 2 3 4 5; do
    local start end
    start=$(now_ns)
    "$@" <"$input" >/dev/null || true
    end=$(now_ns)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 3p | awk '{ printf "%.2f", $1 / 1000 }'
}

# Peak resident size in KiB of `fzf --filter` over the list $1.
peak_kb() { { /usr/bin/time -f %M fzf --filter zqxjv <"$1" 2>&1 >/dev/null || true; } | tail -1; }

for size in "${sizes[@]}"; do
  names="$work/names-$size.txt"
  "$matcher" --generate "$size" >"$names"
  head -1 "$names" >"$work/one.txt"

  ours=$("$matcher" "$names" "$queries" 5)
  mapfile -t ours_query < <(awk '/^query_ms/ { print $2 }' <<<"$ours")
  ours_bytes=$(awk '/^heap_bytes_per_profile/ { print $2 }' <<<"$ours")
  full_kb=$(peak_kb "$names")
  base_kb=$(peak_kb "$work/one.txt")
  fzf_bytes=$(awk -v f="$full_kb" -v b="$base_kb" -v n="$size" 'BEGIN { printf "%.1f", (f - b) * 1024 / n }')

  echo "== $size names: memory per name: ours $ours_bytes B (prepared profile), fzf $fzf_bytes B (peak RSS growth)"
  printf '%-12s %10s %12s %12s %8s %8s\n' query ours_ms fzf_1core_ms fzf_all_ms ratio1 ratio_all
  i=0; total_ours=0; total_one=0; total_all=0
  while IFS= read -r q; do
    one=$(median_ms "$names" taskset -c 0 fzf --filter "$q")
    all=$(median_ms "$names" fzf --filter "$q")
    o=${ours_query[$i]}
    label=$q; [ ${#label} -gt 12 ] && label="${#q}-chars"
    awk -v q="$label" -v o="$o" -v a="$one" -v b="$all" \
      'BEGIN { printf "%-12s %10.2f %12.2f %12.2f %8.3f %8.3f\n", q, o, a, b, o / a, o / b }'
    total_ours=$(awk -v x="$total_ours" -v y="$o" 'BEGIN { print x + y }')
    total_one=$(awk -v x="$total_one" -v y="$one" 'BEGIN { print x + y }')
    total_all=$(awk -v x="$total_all" -v y="$all" 'BEGIN { print x + y }')
    i=$((i + 1))
  done <"$queries"
  awk -v o="$total_ours" -v a="$total_one" -v b="$total_all" \
    'BEGIN { printf "%-12s %10.2f %12.2f %12.2f %8.3f %8.3f\n", "all", o, a, b, o / a, o / b }'
done
echo "ratio = our time / fzf's time on the same list and query (lower is better; target <= 0.5)"
