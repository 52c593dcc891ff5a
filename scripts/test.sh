#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Lomantis with AddressSanitizer and
# UBSan, starts the peers the integration tests need (a virtual X display and
# a private D-Bus session with gnome-keyring) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each phase's wall time is printed when the run ends, whether it passed or
# not, so that a slow phase shows.
phase_names=()
phase_seconds=()
phase() {
  local name=$1 started status=0
  shift
  started=$(date +%s%N)
  "$@" || status=$?
  phase_names+=("$name")
  phase_seconds+=("$(( ($(date +%s%N) - started) / 1000000 ))")
  return "$status"
}
print_phases() {
  local i total=0
  echo
  echo "Phase times ($(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)):"
  for i in "${!phase_names[@]}"; do
    printf '  %-34s %6d.%d s\n' "${phase_names[$i]}" \
      $((phase_seconds[i] / 1000)) $((phase_seconds[i] % 1000 / 100))
    total=$((total + phase_seconds[i]))
  done
  printf '  %-34s %6d.%d s\n' "total" $((total / 1000)) $((total % 1000 / 100))
}
trap print_phases EXIT

phase "set-up (packages)" bash scripts/setup.sh

jobs=$(nproc)
# A unity build (sources compiled up to 32 at a time) about halves a cold
# build; TAVRIN_UNITY_BUILD=OFF builds every source on its own, as the
# presets do.
unity="${TAVRIN_UNITY_BUILD:-ON}"
# The palette's layer test also runs over a host of the layers alone built
# optimised and without sanitizers, where a fault in Qt Quick's layouts can
# show differently (about a third of the tree: the views and what they use).
layers_host="$PWD/build/optimised-layers/tests/panel/lomantis_palette_layers_host"
build_sanitized() {
  cmake --preset asan -DCMAKE_UNITY_BUILD="$unity" -DCMAKE_UNITY_BUILD_BATCH_SIZE=32 \
    -DTAVRIN_OPTIMISED_LAYERS_HOST="$layers_host" >/dev/null &&
  cmake --build --preset asan -j "$jobs"
}
build_layers_host() {
  cmake --preset optimised-tests -B build/optimised-layers -DCMAKE_UNITY_BUILD="$unity" \
    -DCMAKE_UNITY_BUILD_BATCH_SIZE=32 >/dev/null &&
  cmake --build build/optimised-layers -j "$jobs" --target lomantis_palette_layers_host
}
phase "build (sanitizers)" build_sanitized
phase "build (optimised layers host)" build_layers_host

# The coroutine runtime is also checked under ThreadSanitizer.
build_thread_sanitized() {
  cmake --preset tsan -DCMAKE_UNITY_BUILD="$unity" -DCMAKE_UNITY_BUILD_BATCH_SIZE=32 >/dev/null &&
  cmake --build --preset tsan -j "$jobs" --target tavrin_core_async_tests
}
if [ -d tests/core/async ]; then
  phase "build (thread sanitizer)" build_thread_sanitized
fi

phase "tests" bash scripts/with-peers.sh bash scripts/run-tests.sh
