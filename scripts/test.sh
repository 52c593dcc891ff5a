#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Lomantis with AddressSanitizer and
# UBSan, starts the peers the integration tests need (a virtual X display and
# a private D-Bus session with gnome-keyring) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
# A unity build (sources compiled up to 16 at a time) about halves a cold
# build; TAVRIN_UNITY_BUILD=OFF builds every source on its own, as the
# presets do.
unity="${TAVRIN_UNITY_BUILD:-ON}"
cmake --preset asan -DCMAKE_UNITY_BUILD="$unity" -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 >/dev/null
cmake --build --preset asan -j "$jobs"

# The coroutine runtime is also checked under ThreadSanitizer.
if [ -d tests/core/async ]; then
  cmake --preset tsan -DCMAKE_UNITY_BUILD="$unity" -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 >/dev/null
  cmake --build --preset tsan -j "$jobs" --target tavrin_core_async_tests
fi

exec bash scripts/with-peers.sh bash scripts/run-tests.sh
