#!/usr/bin/python3
"""A scrolling capture through the desktop's ScreenCast portal, on a headless
KDE Plasma desktop (scripts/with-kde-session.sh, with PipeWire and
WirePlumber): runs the capture program (SCROLLING_CAPTURE, see
ScrollingCaptureOnCast.cpp), and when it asks for a cast answers the
portal's "Screen Sharing" dialog as a person would: the window's tile, then
"Share"; its second request "Cancel". The program checks the rest and its
exit status is the result.

Needs SCROLLING_CAPTURE and FAKEINPUT in the environment. Polls for every
state with a bound; never sleeps a fixed time to let something happen.
"""
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

from gi.repository import Gio, GLib

PROGRAM = os.environ['SCROLLING_CAPTURE']
FAKEINPUT = os.environ['FAKEINPUT']
KWIN_LOG = os.environ['KWIN_LOG']
DIALOG = 'Screen Sharing'

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
STARTED = time.monotonic()


def say(what):
    print('%5.1f s %s' % (time.monotonic() - STARTED, what), flush=True)


def poll(condition, seconds=10.0, step=0.1):
    end = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() > end:
            return value
        time.sleep(step)


_probe = [0]


def windows():
    """Every window KWin manages: dicts with caption and frame geometry (a KWin script prints them)."""
    _probe[0] += 1
    tag = 'LOMANTIS-CAST-PROBE-%d-%d' % (os.getpid(), _probe[0])
    js = '''
var cs = workspace.clientList();
var out = [];
for (var i = 0; i < cs.length; ++i) {
  var g = cs[i].frameGeometry;
  out.push({caption: cs[i].caption, x: g.x, y: g.y, w: g.width, h: g.height});
}
print("TAG " + JSON.stringify(out));
'''.replace('TAG', tag)
    with tempfile.NamedTemporaryFile('w', suffix='.js', dir=os.environ['XDG_RUNTIME_DIR'], delete=False) as f:
        f.write(js)
    try:
        def call(method, params=None, reply=None):
            return bus.call_sync('org.kde.KWin', '/Scripting', 'org.kde.kwin.Scripting', method, params,
                                 GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 5000, None)
        call('loadScript', GLib.Variant('(ss)', (f.name, tag)), '(i)')
        call('start')

        def printed():
            with open(KWIN_LOG, errors='replace') as log:
                for line in log:
                    at = line.find(tag + ' ')
                    if at >= 0:
                        return (json.loads(line[at + len(tag) + 1:].strip()),)
            return None
        found = poll(printed, 5, 0.02)
        call('unloadScript', GLib.Variant('(s)', (tag,)))
        return found[0] if found else []
    finally:
        os.unlink(f.name)


def dialog():
    return next((w for w in windows() if w['caption'].startswith(DIALOG)), None)


def fake(*arguments):
    return subprocess.run([FAKEINPUT, *arguments], timeout=20).returncode == 0


def answer_dialog(share):
    """Waits for the dialog and answers it: the window's tile (the first of
    the list), then "Share"; or "Cancel". A click that comes before the
    dialog is ready is lost, so each try presses again."""
    shown = poll(dialog, 20)
    say('the portal shows its screen-sharing dialog' if shown else 'FAIL no screen-sharing dialog')
    if not shown:
        return False
    right, bottom = shown['x'] + shown['w'], shown['y'] + shown['h']
    for _ in range(8):
        if share:
            fake('click', str(shown['x'] + 150), str(shown['y'] + 240))
            fake('click', str(right - 138), str(bottom - 25))
        else:
            fake('click', str(right - 51), str(bottom - 25))
        if poll(lambda: dialog() is None, 1.5):
            say('the dialog took the answer (%s)' % ('share' if share else 'cancel'))
            return True
    say('FAIL the dialog did not take the answer')
    return False


def main():
    env = dict(os.environ, QT_QPA_PLATFORM='wayland')
    program = subprocess.Popen([PROGRAM], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    asks = []

    def relay():
        for line in program.stdout:
            text = line.decode(errors='replace')
            print('[capture] ' + text, end='', flush=True)
            if text.startswith('asking for a cast'):
                asks.append('refused' not in text)
    reader = threading.Thread(target=relay)
    reader.start()
    answered = 0
    try:
        for _ in range(2):
            if not poll(lambda: len(asks) > answered or program.poll() is not None, 60) or len(asks) <= answered:
                break
            if not answer_dialog(asks[answered]):
                break
            answered += 1
        status = program.wait(timeout=90)
    except subprocess.TimeoutExpired:
        say('FAIL the capture program did not end')
        program.kill()
        status = program.wait()
    reader.join()
    if status != 0 or answered != 2:
        say('FAIL the scrolling capture (exit %d, %d dialog(s) answered)' % (status, answered))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
