#!/usr/bin/python3
"""The palette's first show after start, on X11 and under Wayland, side by side:

    bench/wayland/first-show-compare.sh [--runs N] [--build DIR] [--settle SECONDS]

Runs inside scripts/with-kde-session.sh (KWin headless with the real KDE
portal); the X11 starts get an Xvfb display of their own. Each start: the
program starts with the palette key Ctrl+Alt+Space and nothing shown; once
it is up (its bus name owned, the desktop's shortcut registry holding the
key under Wayland) and --settle seconds (default 3) have passed, the key is
pressed (XTest on X11, KWin's fake input under Wayland) and the time until
the palette's window is mapped is taken:
    X11      the window named 岚衡 visible (xdotool, polled every few ms);
    Wayland  KWin's own clock when the window was added (a KWin script).
The two kinds start in turn (X11, Wayland, X11, ...), one untimed start of
each first. Prints both medians and p95s and their ratio (Wayland / X11).
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'wayland'))
import kde_desktop_test as desktop  # noqa: E402  (the test's KWin and program helpers)
import kwin_session  # noqa: E402
from gi.repository import GLib  # noqa: E402

CTRL_ALT_SPACE = {'keyCode': 49, 'modifierFlagsRawValue': 0x100000 | 0x80000, 'keyLabel': 'Space'}


def watch_added_windows():
    """A KWin script that logs every window added, with KWin's wall clock."""
    js = 'workspace.clientAdded.connect(function(c) { print("FIRSTSHOW-ADDED " + Date.now() + " " + c.pid); });'
    path = os.path.join(os.environ['XDG_RUNTIME_DIR'], 'first-show-watch.js')
    with open(path, 'w') as f:
        f.write(js)
    desktop.call('org.kde.KWin', '/Scripting', 'org.kde.kwin.Scripting', 'loadScript',
                 GLib.Variant('(ss)', (path, 'first-show-watch')), '(i)')
    desktop.call('org.kde.KWin', '/Scripting', 'org.kde.kwin.Scripting', 'start')


def wayland_added_after(pid, since):
    with open(kwin_session.KWIN_LOG, errors='replace') as log:
        for line in log:
            at = line.find('FIRSTSHOW-ADDED ')
            if at < 0:
                continue
            stamp, added_pid = line[at:].split()[1:3]
            if int(added_pid) == pid and int(stamp) / 1000 >= since - 0.05:
                return int(stamp) / 1000
    return None


def x11_visible(display):
    out = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', '^岚衡$'], capture_output=True,
                         env=dict(os.environ, DISPLAY=display))
    return out.returncode == 0 and out.stdout.strip() != b''


def one_start(kind, home, display, settle):
    app = desktop.Lomantis(home, CTRL_ALT_SPACE, display if kind == 'x11' else None)
    try:
        if not desktop.poll(app.running, 60):
            return None
        if kind == 'wayland' and not desktop.poll(lambda: desktop.bound_in_registry('alt-ctrl-space'), 20):
            return None
        time.sleep(settle)
        if kind == 'x11':
            pressed = time.time()
            subprocess.run(['xdotool', 'key', 'ctrl+alt+space'], env=dict(os.environ, DISPLAY=display))
            shown = desktop.poll(lambda: x11_visible(display) and time.time(), 30, 0.002)
        else:
            pressed = time.time()
            desktop.fake('keys', 'ctrl+alt+space')
            shown = desktop.poll(lambda: wayland_added_after(app.process.pid, pressed), 30, 0.01)
        return (shown - pressed) * 1000 if shown else None
    finally:
        app.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--runs', type=int, default=5)
    parser.add_argument('--settle', type=float, default=3.0)
    arguments = parser.parse_args()
    display = ':%d' % (90 + os.getpid() % 100)
    xvfb = subprocess.Popen(['Xvfb', display, '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    desktop.notices = desktop.Notifications()
    base = tempfile.mkdtemp(prefix='first-show.', dir=os.environ['XDG_RUNTIME_DIR'])
    figures = {'x11': [], 'wayland': []}
    try:
        if not desktop.poll(lambda: subprocess.run(['xdpyinfo', '-display', display], capture_output=True)
                            .returncode == 0, 10):
            print('no X server on', display)
            return 1
        watch_added_windows()
        for run in range(arguments.runs + 1):
            for kind in ('x11', 'wayland'):
                ms = one_start(kind, os.path.join(base, '%s-%d' % (kind, run)), display, arguments.settle)
                print('%-8s start %d: %s' % (kind, run, 'untimed' if run == 0 else
                                              ('%.1f ms' % ms if ms is not None else 'never shown')), flush=True)
                if run and ms is not None:
                    figures[kind].append(ms)
    finally:
        desktop.notices.stop()
        xvfb.terminate()
        xvfb.wait()

    def p95(values):
        ordered = sorted(values)
        return ordered[min(len(ordered) - 1, int(len(ordered) * 0.95 + 0.999) - 1)] if ordered else float('nan')
    print('%-26s %10s %10s %8s' % ('key -> palette mapped', 'X11', 'Wayland', 'ratio'))
    for name, stat in (('median', statistics.median), ('p95', p95)):
        x, w = (stat(figures[k]) if figures[k] else float('nan') for k in ('x11', 'wayland'))
        print('%-26s %10.1f %10.1f %8.2f' % (name + ' (ms)', x, w, w / x if x else float('nan')))
    return 0 if figures['x11'] and figures['wayland'] else 1


if __name__ == '__main__':
    sys.exit(main())
