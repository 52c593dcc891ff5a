#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Lomantis with AddressSanitizer and
# UBSan, starts the peers the integration tests need (a virtual X display and
# a private D-Bus session with gnome-keyring) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
# A unity build (sources compiled up to 32 at a time) about halves a cold
# build; TAVRIN_UNITY_BUILD=OFF builds every source on its own, as the
# presets do.
unity="${TAVRIN_UNITY_BUILD:-ON}"
# The palette's layer test also runs over a host of the layers alone built
# optimised and without sanitizers, where a fault in Qt Quick's layouts can
# show differently (about a third of the tree: the views and what they use).
layers_host="$PWD/build/optimised-layers/tests/panel/lomantis_palette_layers_host"
cmake --preset asan -DCMAKE_UNITY_BUILD="$unity" -DCMAKE_UNITY_BUILD_BATCH_SIZE=32 \
  -DTAVRIN_OPTIMISED_LAYERS_HOST="$layers_host" >/dev/null
cmake --build --preset asan -j "$jobs"
cmake --preset optimised-tests -B build/optimised-layers -DCMAKE_UNITY_BUILD="$unity" \
  -DCMAKE_UNITY_BUILD_BATCH_SIZE=32 >/dev/null
cmake --build build/optimised-layers -j "$jobs" --target lomantis_palette_layers_host

# The coroutine runtime is also checked under ThreadSanitizer.
if [ -d tests/core/async ]; then
  cmake --preset tsan -DCMAKE_UNITY_BUILD="$unity" -DCMAKE_UNITY_BUILD_BATCH_SIZE=32 >/dev/null
  cmake --build --preset tsan -j "$jobs" --target tavrin_core_async_tests
fi

exec bash scripts/with-peers.sh bash scripts/run-tests.sh
