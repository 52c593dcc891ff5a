#!/usr/bin/python3
"""The palette's first show after start, on X11 and under Wayland, side by side:

    bench/wayland/first-show-compare.sh [--xwayland [--compare-build DIR]] [--runs N] [--build DIR]
                                        [--settle SECONDS] [--cores LIST]

Runs inside scripts/with-kde-session.sh (KWin headless with the real KDE
portal). Two kinds of start, in turn:

    default     X11 (an Xvfb display of its own) against the native Wayland client
    --xwayland  the program on KWin's own X server (Xwayland), as it starts
                in a Plasma Wayland session, against the native Wayland client

Each start: the program starts with the palette key Ctrl+Alt+Space, nothing
shown, and its step stamps on (LOMANTIS_STEP_TRACE); once it is up (its bus
name owned, the desktop's shortcut registry holding the key under Wayland)
and --settle seconds (default 3) have passed, the key goes down (XTest on
X11, KWin's fake input under Wayland and XWayland; the injector stamps the
moment the Space goes down) and the program's stamps take the show apart,
alike on both:

    desktop  key down -> the hot key received by the program (X11: the X
             server's grab; Wayland and XWayland: KWin, its shortcut
             registry, the KDE portal and the portal front end, over D-Bus)
    ours     hot key received -> the palette's first frame drawn, of which
             received -> show() (the main thread picks the press up) and
             show() -> first frame (window mapped, frame drawn and sent;
             of which the show() call itself)
    total    key down -> first frame

Under KWin (Wayland and XWayland) KWin's own clock is printed too: when it
took the window in (for an X11 window: its map request) and when it first
had the window's content to put on screen (the window shown). "mapped ->
frame drawn" is the moment the program had drawn its first frame (its
"first-drawn" step where it has one, else the frame sent) less KWin taking
the window in: above zero, the desktop held a window whose content was not
drawn yet; the last lines count those starts. The kinds start in turn (X11 or
XWayland, Wayland, ...), one untimed start of each first. Prints the medians
and p95s of each part and their ratios to the native Wayland client's.
--compare-build DIR adds a third kind, "other xwayland": that build's
program on XWayland (an older build, for figures before and after a
change within one run).
"""
import argparse
import ctypes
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


def watch_windows():
    """A KWin script that logs every window added, and the first time KWin
    has its content to paint (shown), with KWin's wall clock."""
    js = ('workspace.clientAdded.connect(function(c) {'
          ' print("FIRSTSHOW-ADDED " + Date.now() + " " + c.pid);'
          ' if (c.readyForPainting) print("FIRSTSHOW-SHOWN " + Date.now() + " " + c.pid);'
          ' else c.windowShown.connect(function() { print("FIRSTSHOW-SHOWN " + Date.now() + " " + c.pid); });'
          ' });')
    path = os.path.join(os.environ['XDG_RUNTIME_DIR'], 'first-show-watch.js')
    with open(path, 'w') as f:
        f.write(js)
    desktop.call('org.kde.KWin', '/Scripting', 'org.kde.kwin.Scripting', 'loadScript',
                 GLib.Variant('(ss)', (path, 'first-show-watch')), '(i)')
    desktop.call('org.kde.KWin', '/Scripting', 'org.kde.kwin.Scripting', 'start')


def kwin_stamp(what, pid, since):
    """KWin's clock (seconds) when it logged WHAT for the program PID's window, at or after SINCE."""
    mark = 'FIRSTSHOW-%s ' % what
    with open(kwin_session.KWIN_LOG, errors='replace') as log:
        for line in log:
            at = line.find(mark)
            if at < 0:
                continue
            stamp, logged_pid = line[at:].split()[1:3]
            if int(logged_pid) == pid and int(stamp) / 1000 >= since - 0.05:
                return int(stamp) / 1000
    return None


def program_steps(log_path):
    """The program's step stamps so far: name -> seconds since 1970 (the first of each)."""
    steps = {}
    with open(log_path, errors='replace') as log:
        for line in log:
            parts = line.split()
            if len(parts) == 3 and parts[0] == 'lomantis-step' and parts[1] not in steps:
                steps[parts[1]] = float(parts[2]) / 1000
    return steps


class XTestKeys:
    """Ctrl+Alt+Space through XTest, in this process: the moment Space goes down is known to the microsecond."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL('libX11.so.6')
        self.xtst = ctypes.CDLL('libXtst.so.6')
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError('cannot open X display ' + display)
        self.codes = [self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name))
                      for name in (b'Control_L', b'Alt_L', b'space')]

    def press(self):
        for code in self.codes[:-1]:
            self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.x11.XSync(self.display, 0)
        down = time.time()
        self.xtst.XTestFakeKeyEvent(self.display, self.codes[-1], 1, 0)
        self.x11.XFlush(self.display)
        for code in reversed(self.codes):
            self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XSync(self.display, 0)
        return down

    def close(self):
        self.x11.XCloseDisplay(self.display)


def wayland_press():
    out = subprocess.run([kwin_session.FAKEINPUT, 'keys', 'ctrl+alt+space'], capture_output=True, text=True,
                         timeout=20, env=dict(os.environ, FAKEINPUT_STAMP='1'))
    for line in out.stdout.splitlines():
        if line.startswith('pressed '):
            return float(line.split()[1]) / 1000
    return None


def one_start(kind, home, display, settle):
    """One start's figures (ms) or None. KIND: 'x11' (Xvfb), 'xwayland' or 'wayland' (KWin); 'other xwayland'
    is the build given with --compare-build on XWayland."""
    app = desktop.Lomantis(home, CTRL_ALT_SPACE, display if kind == 'x11' else None,
                           xwayland=kind.endswith('xwayland'),
                           binary=os.environ['LOMANTIS_COMPARE_BINARY'] if kind.startswith('other') else None)
    keys = None
    try:
        if not desktop.poll(app.running, 60):
            return None
        if kind != 'x11' and not desktop.poll(lambda: desktop.bound_in_registry('alt-ctrl-space'), 20):
            return None
        time.sleep(settle)
        if kind == 'x11':
            keys = XTestKeys(display)
            down = keys.press()
        else:
            down = wayland_press()
        steps = desktop.poll(lambda: (lambda s: s if 'first-frame' in s else None)(program_steps(app.log_path)),
                             30, 0.01)
        if not down or not steps or not all(k in steps for k in ('hotkey-received', 'show', 'shown')):
            return None
        figures = {
            'desktop': steps['hotkey-received'] - down,
            'received -> show()': steps['show'] - steps['hotkey-received'],
            'show() -> first frame': steps['first-frame'] - steps['show'],
            '  of which show() itself': steps['shown'] - steps['show'],
            'ours': steps['first-frame'] - steps['hotkey-received'],
            'total': steps['first-frame'] - down,
        }
        if kind != 'x11':
            shown = desktop.poll(lambda: kwin_stamp('SHOWN', app.process.pid, down), 5, 0.01)
            added = kwin_stamp('ADDED', app.process.pid, down)
            if added:
                figures['KWin took the window in'] = added - down
                # The frame drawn (the program stamps it where it draws before sending) less the map.
                figures['mapped -> frame drawn'] = steps.get('first-drawn', steps['first-frame']) - added
            if shown:
                figures['KWin shows the window'] = shown - down
            elif added and kind == 'wayland':  # a Wayland window comes to KWin with its first frame
                figures['KWin shows the window'] = added - down
        return {name: value * 1000 for name, value in figures.items()}
    finally:
        if keys:
            keys.close()
        app.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--runs', type=int, default=5)
    parser.add_argument('--settle', type=float, default=3.0)
    parser.add_argument('--xwayland', action='store_true',
                        help='the program on KWin\'s Xwayland against the native Wayland client')
    arguments = parser.parse_args()
    os.environ['LOMANTIS_STEP_TRACE'] = '1'
    kinds = ('xwayland' if arguments.xwayland else 'x11', 'wayland')
    if arguments.xwayland and os.environ.get('LOMANTIS_COMPARE_BINARY'):
        kinds = ('other xwayland', 'xwayland', 'wayland')
    display = os.environ.get('DISPLAY') if arguments.xwayland else ':%d' % (90 + os.getpid() % 100)
    if arguments.xwayland and not display:
        print('no Xwayland: run inside scripts/with-kde-session.sh --xwayland')
        return 1
    xvfb = None
    if not arguments.xwayland:
        xvfb = subprocess.Popen(['Xvfb', display, '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    desktop.notices = desktop.Notifications()
    base = tempfile.mkdtemp(prefix='first-show.', dir=os.environ['XDG_RUNTIME_DIR'])
    figures = {kind: [] for kind in kinds}
    try:
        if not desktop.poll(lambda: subprocess.run(['xdpyinfo', '-display', display], capture_output=True)
                            .returncode == 0, 10):
            print('no X server on', display)
            return 1
        watch_windows()
        for run in range(arguments.runs + 1):
            for kind in kinds:
                got = one_start(kind, os.path.join(base, '%s-%d' % (kind, run)), display, arguments.settle)
                text = ('never shown' if got is None else
                        '  '.join('%s %.1f' % (name, value) for name, value in got.items()) + ' (ms)')
                print('%-8s start %d%s: %s' % (kind, run, ' (untimed)' if run == 0 else '', text), flush=True)
                if run and got is not None:
                    figures[kind].append(got)
    finally:
        desktop.notices.stop()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()

    def p95(values):
        ordered = sorted(values)
        return ordered[min(len(ordered) - 1, int(len(ordered) * 0.95 + 0.999) - 1)] if ordered else float('nan')

    def column(kind, name, stat):
        values = [f[name] for f in figures[kind] if name in f]
        return stat(values) if values else float('nan')

    print('%d timed starts of each; load average %s' % (arguments.runs, open('/proc/loadavg').read().split()[:3]))
    if 'other xwayland' in kinds:
        print('other xwayland: ' + os.environ['LOMANTIS_COMPARE_BINARY'])
    names = ('desktop', 'ours', 'received -> show()', 'show() -> first frame', '  of which show() itself', 'total',
             'KWin took the window in', 'KWin shows the window', 'mapped -> frame drawn')
    others = [kind for kind in kinds if kind != 'wayland']
    for label, stat in (('median', statistics.median), ('p95', p95)):
        print('%-32s' % ('%s (ms)' % label) + ''.join('%16s' % kind for kind in kinds) +
              ''.join('%20s' % ('/ Wayland' if len(others) == 1 else kind.split()[0] + ' / Wayland') for kind in others))
        for name in names:
            w = column('wayland', name, stat)
            values = [column(kind, name, stat) for kind in others]
            print('  %-30s' % name + ''.join('%16.1f' % column(kind, name, stat) for kind in kinds) +
                  ''.join('%20s' % ('%.2f' % (x / w) if w == w and w > 0 and x == x and name != 'mapped -> frame drawn'
                                    else '-') for x in values))
    for kind in kinds:
        # KWin's clock counts whole milliseconds: within one, the order is not known.
        early = [f['mapped -> frame drawn'] for f in figures[kind] if 'mapped -> frame drawn' in f]
        if early:
            print('%-8s mapped over 1 ms before drawn in %d of %d starts' % (kind, sum(1 for v in early if v > 1),
                                                                            len(early)))
    return 0 if all(figures[kind] for kind in kinds) else 1


if __name__ == '__main__':
    sys.exit(main())
