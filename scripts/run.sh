#!/usr/bin/env bash
# Sets up what is missing, builds a release of Lomantis and starts it.
# Arguments are passed on to the program (e.g. --show-search). Without a
# graphical display there is nothing to start: it says so and stops.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "run: start Lomantis from a desktop session, or run the tests with: bash scripts/test.sh" >&2
  exit 2
fi

bash scripts/setup.sh

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target lomantis

exec build/release/src/app/lomantis "$@"
