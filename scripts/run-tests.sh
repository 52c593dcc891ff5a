#!/usr/bin/env bash
# Runs the test suites of the builds that scripts/test.sh made; expects the
# peers of scripts/with-peers.sh to be up.
set -euo pipefail
cd "$(dirname "$0")/.."
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# libsecret and GLib keep process-lifetime caches that LeakSanitizer reports.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
status=0
# A test that fails is run once more before it counts as failed: the
# end-to-end tests drive real windows with synthetic keys and, on a machine
# loaded by the parallel run, a typing test occasionally loses keys (noted
# in the issue tracker); a real fault fails both runs.
# Every test carries a time limit of its own where it is declared (a hung
# test then fails and runs again instead of holding its slot to the end of
# the run); --timeout only backs them up, for a test declared without one.
ctest --test-dir build/asan --output-on-failure -j "$(nproc)" --repeat until-pass:2 --timeout 300 || status=$?
if [ -x build/tsan/tests/core/async/tavrin_core_async_tests ]; then
  # Bounded as ctest bounds its tests (a few seconds alone; a hang fails).
  TSAN_OPTIONS="halt_on_error=1" timeout --kill-after=10 300 build/tsan/tests/core/async/tavrin_core_async_tests \
    --gtest_brief=1 || status=$?
fi
exit $status
