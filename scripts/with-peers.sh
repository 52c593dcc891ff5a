#!/usr/bin/env bash
# Runs a command with the peers our integration tests talk to:
#   - a virtual X display (Xvfb) on a free display number,
#   - a private D-Bus session bus with an unlocked gnome-keyring in it,
#   - private XDG folders, so nothing touches the user's own data.
# Everything started here is stopped when the command ends.
set -euo pipefail

scratch=$(mktemp -d -t lomantis-peers.XXXXXX)
chmod 700 "$scratch"
cleanup() {
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

export HOME="$scratch/home"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_DATA_HOME="$scratch/data"
export XDG_CACHE_HOME="$scratch/cache"
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

display=99
while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do
  display=$((display + 1))
done
Xvfb ":${display}" -screen 0 1440x900x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
XVFB_PID=$!
export DISPLAY=":${display}"
for _ in $(seq 1 50); do
  [ -e "/tmp/.X11-unix/X${display}" ] && break
  sleep 0.1
done

export LOMANTIS_PEERS_SCRATCH="$scratch"
exec_in_bus() {
  # A fresh keyring with an empty password, unlocked, as the login keyring.
  echo -n "" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  "$@"
}
export -f exec_in_bus
dbus-run-session -- bash -c 'exec_in_bus "$@"' _ "$@"
