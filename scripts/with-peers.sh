#!/usr/bin/env bash
# Runs a command with the peers our integration tests talk to:
#   - a virtual X display (Xvfb) on a free display number,
#   - a private D-Bus session bus with an unlocked gnome-keyring in it, and
#     the accessibility bus (AT-SPI 2), switched off until a test needs it,
#   - private XDG folders, so nothing touches the user's own data,
#   - the desktop's file indexer (Tracker 3) on that bus, started when a
#     test first asks for it, indexing the private home,
#   - a sound server (PulseAudio) that plays into a null sink.
# Everything started here is stopped when the command ends.
set -euo pipefail

scratch=$(mktemp -d -t lomantis-peers.XXXXXX)
chmod 700 "$scratch"
cleanup() {
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
  [ -n "${PULSE_PID:-}" ] && kill "$PULSE_PID" 2>/dev/null || true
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
# -noreset: by default the server resets when its last client leaves, and a
# test whose first client connects during that reset is refused the display.
Xvfb ":${display}" -screen 0 1440x900x24 -nolisten tcp -noreset >"$scratch/xvfb.log" 2>&1 &
XVFB_PID=$!
export DISPLAY=":${display}"
for _ in $(seq 1 50); do
  [ -e "/tmp/.X11-unix/X${display}" ] && break
  sleep 0.1
done

export LOMANTIS_PEERS_SCRATCH="$scratch"

# The sound server: PulseAudio with only a null sink and its socket in the
# scratch folder, so event sounds really play and nothing is heard.
if command -v pulseaudio >/dev/null 2>&1; then
  mkdir -p "$scratch/pulse"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --load="module-null-sink" \
    --load="module-native-protocol-unix socket=$scratch/pulse/native auth-anonymous=1" \
    >"$scratch/pulse.log" 2>&1 &
  PULSE_PID=$!
  for _ in $(seq 1 50); do
    [ -S "$scratch/pulse/native" ] && break
    sleep 0.1
  done
  if [ -S "$scratch/pulse/native" ]; then
    export PULSE_SERVER="unix:$scratch/pulse/native"
  else
    echo "with-peers: the sound server did not start" >&2
  fi
fi

# The keyring: a "login" collection with an empty password, unlocked, as the
# default collection (gnome-keyring keeps such a keyring as a plain text
# file, here in the scratch folder only). Nobody can answer an unlock prompt
# in this session, so the system prompter is replaced by one that fails at
# once: a prompt is dismissed immediately instead of waiting on the virtual
# display.
mkdir -p "$XDG_DATA_HOME/keyrings" "$XDG_DATA_HOME/dbus-1/services"
chmod 700 "$XDG_DATA_HOME/keyrings"
cat >"$XDG_DATA_HOME/keyrings/login.keyring" <<'KEYRING'
[keyring]
display-name=Login
ctime=0
mtime=0
lock-on-idle=false
lock-after=false
KEYRING
chmod 600 "$XDG_DATA_HOME/keyrings/login.keyring"
printf 'login' >"$XDG_DATA_HOME/keyrings/default"
for name in org.gnome.keyring.SystemPrompter org.gnome.keyring.PrivatePrompter; do
  printf '[D-BUS Service]\nName=%s\nExec=/bin/false\n' "$name" >"$XDG_DATA_HOME/dbus-1/services/$name.service"
done

# The desktop's file indexer (Tracker 3), started on demand by the bus: it
# indexes the private home (its top level and the Documents folder) into a
# database in the private cache folder. The indexer ignores everything under
# the temporary folder ($TMPDIR, /tmp), where this home lies, so it runs with
# TMPDIR pointing elsewhere; no initial pause before it starts crawling.
mkdir -p "$HOME/Documents"
printf 'XDG_DOCUMENTS_DIR="$HOME/Documents"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
if [ -x /usr/libexec/tracker-miner-fs-3 ]; then
  printf '[D-BUS Service]\nName=org.freedesktop.Tracker3.Miner.Files\nExec=/usr/bin/env TMPDIR=/var/tmp /usr/libexec/tracker-miner-fs-3 --initial-sleep=0\n' \
    >"$XDG_DATA_HOME/dbus-1/services/org.freedesktop.Tracker3.Miner.Files.service"
fi
if [ -x /usr/libexec/tracker-extract-3 ]; then
  printf '[D-BUS Service]\nName=org.freedesktop.Tracker3.Miner.Extract\nExec=/usr/bin/env TMPDIR=/var/tmp /usr/libexec/tracker-extract-3\n' \
    >"$XDG_DATA_HOME/dbus-1/services/org.freedesktop.Tracker3.Miner.Extract.service"
fi

exec_in_bus() {
  gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1 || true
  # Unlocking a collection without a password needs no prompt. Wait (bounded)
  # until the daemon answers with the default collection unlocked.
  local ready="" login=/org/freedesktop/secrets/collection/login
  for _ in $(seq 1 50); do
    gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
      --method org.freedesktop.Secret.Service.Unlock "['$login']" >/dev/null 2>&1 || true
    if gdbus call --session --dest org.freedesktop.secrets --object-path "$login" \
        --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked 2>/dev/null |
        grep -q false; then
      ready=1
      break
    fi
    sleep 0.1
  done
  if [ -z "$ready" ]; then
    echo "with-peers: gnome-keyring did not come up with an unlocked login collection" >&2
    exit 1
  fi
  # The accessibility bus (AT-SPI 2), started by the session bus on demand.
  # It stays switched off: with it on, every Qt program forwards its key
  # presses through the bus, which slows the tests that type. The tests of
  # other programs' menus switch it on while they hold the keyboard.
  local a11y=""
  for _ in $(seq 1 50); do
    if gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
        --method org.a11y.Bus.GetAddress >/dev/null 2>&1; then
      a11y=1
      break
    fi
    sleep 0.1
  done
  [ -n "$a11y" ] || echo "with-peers: the accessibility bus did not start" >&2
  "$@"
}
export -f exec_in_bus
dbus-run-session -- bash -c 'exec_in_bus "$@"' _ "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
