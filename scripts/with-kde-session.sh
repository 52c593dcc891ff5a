#!/usr/bin/env bash
# Runs a command inside a headless KDE Plasma desktop: KWin as a Wayland
# compositor on a virtual output, the real KDE desktop portal (GlobalShortcuts,
# Screenshot, ScreenCast, Settings), PipeWire and gnome-keyring, all on a private D-Bus session with
# private XDG folders. The command gets WAYLAND_DISPLAY, the bus and the
# folders in its environment, and KWIN_LOG (KWin's output, where KWin
# scripts print). Everything started here is stopped when the command ends.
#
#   scripts/with-kde-session.sh [--xwayland] COMMAND [ARGUMENTS...]
#
# With --xwayland KWin runs its X server (Xwayland) as a Plasma session
# does, and the command gets DISPLAY and XAUTHORITY too: a program that
# picks X11 there runs on XWayland.
# Exits 77 (skipped) where KWin is not installed.
set -uo pipefail

if [ "${1:-}" != --inner ]; then
  command -v kwin_wayland >/dev/null && [ -x /usr/libexec/xdg-desktop-portal ] || {
    echo "with-kde-session: kwin_wayland or xdg-desktop-portal is not installed" >&2
    exit 77
  }
  xwayland=()
  [ "${1:-}" = --xwayland ] && { xwayland=(--xwayland); shift; }
  scratch=$(mktemp -d -t lomantis-kde.XXXXXX)
  chmod 700 "$scratch"
  export LOMANTIS_KDE_SCRATCH="$scratch"
  dbus-run-session -- "$0" --inner "${xwayland[@]}" "$@"
  status=$?
  # Services the bus started on demand and that outlived it.
  for pid in $(cat "$scratch/pids" 2>/dev/null); do kill "$pid" 2>/dev/null; done
  mountpoint -q "$scratch/runtime/doc" 2>/dev/null && fusermount3 -u "$scratch/runtime/doc"
  rm -rf "$scratch"
  exit $status
fi
shift
xwayland=()
[ "${1:-}" = --xwayland ] && { xwayland=(--xwayland); shift; }

scratch=$LOMANTIS_KDE_SCRATCH
logs=$scratch/logs
mkdir -p "$logs" "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data XDG_CACHE_HOME=$scratch/cache
export XDG_RUNTIME_DIR=$scratch/runtime
export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland XDG_SESSION_DESKTOP=KDE KDE_FULL_SESSION=true
export KDE_SESSION_VERSION=5
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
socket=wayland-lomantis
started=()

owned() {
  gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}
# Polls (up to 10 s) until the command succeeds.
await() {
  for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
  return 1
}
stop_all() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
  # Whatever the bus started on demand: every process that has its address.
  local bus=${DBUS_SESSION_BUS_ADDRESS#unix:path=}
  bus=${bus%%,*}
  # One grep over every process (one per process took seconds on a busy machine).
  local environ p
  for environ in $(grep -lsaF "unix:path=$bus" /proc/[0-9]*/environ); do
    p=${environ#/proc/}
    p=${p%/environ}
    [ "$p" = $$ ] || echo "$p" >> "$scratch/pids"
  done
}
trap stop_all EXIT

# The keyring first, so that it (not a copy the bus starts) owns the secrets name.
printf 'x\n' | gnome-keyring-daemon --unlock --components=secrets >"$logs/keyring.log" 2>&1

# PipeWire and its session manager: KWin serves the portal's screen casts
# as PipeWire streams. Started before KWin, which connects when it starts.
if command -v pipewire >/dev/null && command -v wireplumber >/dev/null; then
  pipewire >"$logs/pipewire.log" 2>&1 &
  started+=($!)
  await eval '[ -S "$XDG_RUNTIME_DIR/pipewire-0" ]' || { echo "with-kde-session: PipeWire did not come up" >&2; exit 1; }
  wireplumber >"$logs/wireplumber.log" 2>&1 &
  started+=($!)
fi

# KDE's service cache, which KWin and the portal look programs up in.
kbuildsycoca5 >"$logs/kbuildsycoca.log" 2>&1
# The portal saves its screenshots there.
mkdir -p "$HOME/Pictures"

# /usr/bin/kwin_wayland carries the file capability cap_sys_resource; where
# the bounding set lacks it (containers), running it fails with EPERM, so a
# copy without the capability runs. KWIN_WAYLAND_NO_PERMISSION_CHECKS opens
# the fake-input protocol to the test's tools, KWIN_SCREENSHOT_NO_PERMISSION_CHECKS
# KWin's screenshots (org.kde.KWin.ScreenShot2) to the portal and the test.
mkdir -p "$scratch/bin"
cp /usr/bin/kwin_wayland "$scratch/bin/kwin_wayland"
# With its X server, KWin starts the programs named after its options (each
# one command line) once that server answers, with its DISPLAY and
# XAUTHORITY: the one here writes them down for this script.
x11_names=()
if [ ${#xwayland[@]} -gt 0 ]; then
  command -v Xwayland >/dev/null || { echo "with-kde-session: Xwayland is not installed" >&2; exit 77; }
  cat >"$scratch/x11-names.py" <<'PYTHON'
import os, sys
with open(sys.argv[1] + '.part', 'w') as names:
    names.write(os.environ['DISPLAY'] + '\n' + os.environ.get('XAUTHORITY', '') + '\n')
os.rename(sys.argv[1] + '.part', sys.argv[1])
PYTHON
  x11_names=(-- "/usr/bin/python3 '$scratch/x11-names.py' '$scratch/x11-display'")
fi
KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 QT_LOGGING_RULES="kwin_scripting=true;js=true" \
  "$scratch/bin/kwin_wayland" --virtual --width 1600 --height 1000 --socket "$socket" --no-lockscreen \
  "${xwayland[@]}" "${x11_names[@]}" >"$logs/kwin.log" 2>&1 &
started+=($!)
# KWin serves org.kde.kglobalaccel itself.
if ! await eval '[ -S "$XDG_RUNTIME_DIR/$socket" ] && owned org.kde.KWin && owned org.kde.kglobalaccel'; then
  echo "with-kde-session: KWin did not come up" >&2; cat "$logs/kwin.log" >&2; exit 1
fi
export WAYLAND_DISPLAY=$socket KWIN_LOG=$logs/kwin.log
x11_environment=()
if [ ${#xwayland[@]} -gt 0 ]; then
  if ! await eval '[ -s "$scratch/x11-display" ]'; then
    echo "with-kde-session: KWin's Xwayland did not come up" >&2; cat "$logs/kwin.log" >&2; exit 1
  fi
  { read -r DISPLAY; read -r XAUTHORITY; } <"$scratch/x11-display"
  export DISPLAY
  if [ -n "$XAUTHORITY" ]; then export XAUTHORITY; else unset XAUTHORITY; fi
  x11_environment=(DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}")
fi
# Services the bus starts on demand see the compositor too.
dbus-update-activation-environment "${x11_environment[@]}" WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland KDE_SESSION_VERSION=5 \
  XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland HOME="$HOME" XDG_CONFIG_HOME="$XDG_CONFIG_HOME" \
  XDG_DATA_HOME="$XDG_DATA_HOME" XDG_CACHE_HOME="$XDG_CACHE_HOME" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR"

# The portal's KDE back end (Qt 5: needs qtwayland5), then the front end.
# Waiting on NameHasOwner, never calling the names: a call would start a
# second copy through the bus.
backend=$(ls /usr/lib/*/libexec/xdg-desktop-portal-kde | head -n1)
QT_QPA_PLATFORM=wayland QT_LOGGING_RULES="xdp-kde*=true" "$backend" >"$logs/xdp-kde.log" 2>&1 &
started+=($!)
await owned org.freedesktop.impl.portal.desktop.kde || { echo "with-kde-session: no KDE portal" >&2; exit 1; }
/usr/libexec/xdg-desktop-portal >"$logs/xdp.log" 2>&1 &
started+=($!)
await owned org.freedesktop.portal.Desktop || { echo "with-kde-session: no portal" >&2; exit 1; }

"$@"
status=$?
if [ $status -ne 0 ] && [ $status -ne 77 ]; then
  for log in "$logs"/*.log; do echo "----- $(basename "$log") (last lines)"; tail -n 30 "$log"; done >&2
fi
exit $status
