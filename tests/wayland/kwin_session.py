"""What the tests on the headless KDE Plasma desktop share: the session bus,
bounded polling, KWin's own view of its windows and input, the clipboard,
and the program started with folders of its own.

Needs FAKEINPUT, KWIN_LOG and XDG_RUNTIME_DIR in the environment
(scripts/with-kde-session.sh and the test's CMake entry set them).
"""
import json
import os
import subprocess
import tempfile
import threading
import time

from gi.repository import Gio, GLib

FAKEINPUT = os.environ['FAKEINPUT']
KWIN_LOG = os.environ['KWIN_LOG']

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def poll(condition, seconds=10.0, step=0.1):
    end = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() > end:
            return value
        time.sleep(step)


def call(dest, path, iface, method, params=None, reply=None, timeout=5000):
    return bus.call_sync(dest, path, iface, method, params, GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, timeout, None)


_probe = [0]


def windows():
    """Every window KWin manages: dicts with caption, pid, frame geometry,
    active and minimized (a KWin script prints them into KWin's log)."""
    _probe[0] += 1
    tag = 'LOMANTIS-PROBE-%d-%d' % (os.getpid(), _probe[0])
    js = '''
var cs = workspace.clientList();
var out = [];
for (var i = 0; i < cs.length; ++i) {
  var c = cs[i], g = c.frameGeometry;
  out.push({caption: c.caption, pid: c.pid, x: g.x, y: g.y, w: g.width, h: g.height, active: c.active,
            minimized: c.minimized});
}
print("TAG " + JSON.stringify(out));
'''.replace('TAG', tag)
    with tempfile.NamedTemporaryFile('w', suffix='.js', dir=os.environ['XDG_RUNTIME_DIR'], delete=False) as f:
        f.write(js)
    try:
        call('org.kde.KWin', '/Scripting', 'org.kde.kwin.Scripting', 'loadScript',
             GLib.Variant('(ss)', (f.name, tag)), '(i)')
        call('org.kde.KWin', '/Scripting', 'org.kde.kwin.Scripting', 'start')

        # Wrapped: an empty list (no window) is an answer too, not one to wait for.
        def printed():
            with open(KWIN_LOG, errors='replace') as log:
                for line in log:
                    at = line.find(tag + ' ')
                    if at >= 0:
                        return (json.loads(line[at + len(tag) + 1:].strip()),)
            return None
        found = poll(printed, 5, 0.02)
        call('org.kde.KWin', '/Scripting', 'org.kde.kwin.Scripting', 'unloadScript', GLib.Variant('(s)', (tag,)))
        return found[0] if found else []
    finally:
        os.unlink(f.name)


def fake(*arguments):
    """Keys, clicks and drags through KWin's fake-input protocol."""
    return subprocess.run([FAKEINPUT, *arguments], timeout=20).returncode == 0

def screen_pixels():
    """The whole screen through KWin: (width, height, stride, BGRA bytes)."""
    rfd, wfd = os.pipe()
    fds = Gio.UnixFDList.new()
    index = fds.append(wfd)
    os.close(wfd)
    chunks = []

    def drain():
        with os.fdopen(rfd, 'rb') as pipe:
            while chunk := pipe.read(1 << 20):
                chunks.append(chunk)
    reader = threading.Thread(target=drain)
    reader.start()
    options = {'include-cursor': GLib.Variant('b', False), 'native-resolution': GLib.Variant('b', True)}
    try:
        result, _ = bus.call_with_unix_fd_list_sync(
            'org.kde.KWin.ScreenShot2', '/org/kde/KWin/ScreenShot2', 'org.kde.KWin.ScreenShot2',
            'CaptureActiveScreen', GLib.Variant('(a{sv}h)', (options, index)), None, Gio.DBusCallFlags.NONE,
            10000, fds, None)
    finally:
        for fd in fds.steal_fds():
            os.close(fd)
    reader.join(20)
    meta = result.unpack()[0]
    return meta['width'], meta['height'], meta['stride'], b''.join(chunks)


def overlay_button(above):
    """Our selection overlay's "滚动截图": the one solid white button (the
    rest of the screen is dimmed, the hint is thin white text), searched in
    the rows above `above`. Its centre, its first full row and its right
    edge, or None."""
    width, height, stride, data = screen_pixels()
    for y in range(0, min(above, height)):
        row = data[y * stride:y * stride + width * 4]
        run = 0
        for x in range(width):
            if row[4 * x] >= 250 and row[4 * x + 1] >= 250 and row[4 * x + 2] >= 250:
                run += 1
                continue
            if run >= 80:
                # The button's first full row: its height is 44.
                return (x - run // 2, y + 20, x)
            run = 0
    return None


def clipboard_png():
    try:
        out = subprocess.run(['wl-paste', '--type', 'image/png'], capture_output=True, timeout=5)
    except subprocess.TimeoutExpired:
        return b''
    return out.stdout if out.returncode == 0 else b''


class Program:
    """The program as a Wayland client, with folders of its own under `home`
    (onboarding done) and `extra` in its environment."""

    def __init__(self, binary, home, **extra):
        config = os.path.join(home, 'config', 'com.kordel.tavrin')
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, 'preferences.json'), 'w') as f:
            json.dump({'hasCompletedOnboarding': True}, f)
        self.environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, 'config'),
                                XDG_DATA_HOME=os.path.join(home, 'data'), QT_QPA_PLATFORM='wayland', **extra)
        self.log_path = os.path.join(home, 'lomantis.log')
        self.log = open(self.log_path, 'wb')
        self.process = subprocess.Popen([binary], env=self.environment, stdout=self.log, stderr=self.log)

    def running(self):
        reply = call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'NameHasOwner',
                     GLib.Variant('(s)', ('com.kordel.tavrin',)), '(b)')
        return reply.unpack()[0]

    def overlay(self, screen):
        """Our selection overlay: a window of the program over the whole screen."""
        return next((w for w in windows() if w['pid'] == self.process.pid and (w['w'], w['h']) == screen
                     and not w['minimized']), None)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()
        with open(self.log_path, errors='replace') as log:
            return log.read()
