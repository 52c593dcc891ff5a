#!/usr/bin/python3
"""The real program as a native Wayland client on a headless KDE Plasma
desktop (scripts/with-kde-session.sh): KWin, the real KDE desktop portal,
key presses through KWin's fake-input protocol.

Two runs, each on a desktop of its own, at the same time.

First run, default keys: the desktop's runner owns Alt+Space, so the
start-up notices say the desktop did not bind it, where to set a key and that
a second start shows the palette, and ask nobody to press Alt+Space; the
palette that a second start shows gives the same cause in its footer (read
through the accessibility bus), never a key taken by another program;
Meta+Shift+S, bound through the portal, shows the selection overlay, which
Esc closes.

Second run (its own session), palette key Ctrl+Alt+Space: its press shows the palette,
typing reaches it, and it follows the desktop to dark colours.

Needs LOMANTIS_BINARY and FAKEINPUT in the environment. Polls for every
state with a bound; never sleeps a fixed time to let something happen.
"""
import base64
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

import gi
from gi.repository import Gio, GLib

from kwin_session import bus, call, fake, poll, screen_pixels, windows

LOMANTIS = os.environ['LOMANTIS_BINARY']
PALETTE_TITLE = '岚衡'
failures = []


STARTED = time.monotonic()
print('started at %.1f' % time.time(), flush=True)


def check(condition, what):
    print('%5.1f s %s%s' % (time.monotonic() - STARTED, 'ok   ' if condition else 'FAIL ', what), flush=True)
    if not condition:
        failures.append(what)
    return condition


def outcome():
    """The exit status of a run: 1 when a check failed."""
    if failures:
        print('%d check(s) failed' % len(failures))
        return 1
    return 0


# --- the desktop's notifications ------------------------------------------

NOTIFICATIONS_XML = '''<node><interface name="org.freedesktop.Notifications">
<method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
<arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
<arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
<method name="CloseNotification"><arg type="u" direction="in"/></method>
<method name="GetCapabilities"><arg type="as" direction="out"/></method>
<method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
<arg type="s" direction="out"/><arg type="s" direction="out"/></method>
</interface></node>'''


class Notifications:
    """Serves org.freedesktop.Notifications (nobody else does here) and keeps the bodies."""

    def __init__(self):
        self.bodies = []
        self.lock = threading.Lock()
        self.context = GLib.MainContext.new()
        self.loop = GLib.MainLoop.new(self.context, False)
        ready = threading.Event()

        def serve():
            self.context.push_thread_default()
            connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
            self.connection = Gio.DBusConnection.new_for_address_sync(
                Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None),
                Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
                None, None)
            node = Gio.DBusNodeInfo.new_for_xml(NOTIFICATIONS_XML)
            self.connection.register_object('/org/freedesktop/Notifications', node.interfaces[0], self.on_call)
            self.connection.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                                      'RequestName', GLib.Variant('(su)', ('org.freedesktop.Notifications', 4)),
                                      None, Gio.DBusCallFlags.NONE, 5000, None)
            del connection
            ready.set()
            self.loop.run()
        self.thread = threading.Thread(target=serve, daemon=True)
        self.thread.start()
        ready.wait(10)

    def on_call(self, connection, sender, path, iface, method, params, invocation):
        if method == 'Notify':
            with self.lock:
                self.bodies.append(params.unpack()[3] + '\n' + params.unpack()[4])
            invocation.return_value(GLib.Variant('(u)', (len(self.bodies),)))
        elif method == 'GetCapabilities':
            invocation.return_value(GLib.Variant('(as)', (['body'],)))
        elif method == 'GetServerInformation':
            invocation.return_value(GLib.Variant('(ssss)', ('test', 'lomantis', '1', '1.2')))
        else:
            invocation.return_value(None)

    def holding(self, *parts):
        with self.lock:
            return [b for b in self.bodies if all(p in b for p in parts)]

    def stop(self):
        self.context.invoke_full(GLib.PRIORITY_DEFAULT, self.loop.quit)
        self.thread.join(5)


# --- KWin --------------------------------------------------------------------



def window(caption, pid=None):
    for w in windows():
        if w['caption'] == caption and (pid is None or w['pid'] == pid) and not w['minimized']:
            return w
    return None




def top_band(w):
    """The pixels of the palette's query row (the top of its window; the
    rest of the window is room for results, transparent while there are none)."""
    width, height, stride, data = screen_pixels()
    x0, x1 = max(0, w['x'] + 30), min(width, w['x'] + w['w'] - 30)
    y0, y1 = max(0, w['y'] + 10), min(height, w['y'] + 90)
    return [data[y * stride + 4 * x0:y * stride + 4 * x1] for y in range(y0, y1, 2)]


def mean_lightness(rows):
    total = count = 0
    for row in rows:
        for x in range(0, len(row), 16):
            b, g, r = row[x], row[x + 1], row[x + 2]
            total += (max(r, g, b) + min(r, g, b)) // 2
            count += 1
    return total / max(count, 1)


def dump_screen(name):
    width, height, stride, data = screen_pixels()
    rows = b''.join(data[y * stride:y * stride + width * 4] for y in range(height))
    subprocess.run(['convert', '-size', f'{width}x{height}', '-depth', '8', 'bgra:-', '-alpha', 'off', name],
                   input=rows, check=True)


def set_color_scheme(dark):
    """What System Settings does: write kdeglobals, then tell KDE programs (the portal re-reads it)."""
    bg, fg = ('32,35,38', '252,252,252') if dark else ('239,240,241', '35,38,41')
    with open(os.path.join(os.environ['XDG_CONFIG_HOME'], 'kdeglobals'), 'w') as f:
        f.write(f'[General]\nColorScheme=Breeze{"Dark" if dark else "Light"}\n\n'
                f'[Colors:Window]\nBackgroundNormal={bg}\nForegroundNormal={fg}\n\n'
                f'[Colors:View]\nBackgroundNormal={bg}\nForegroundNormal={fg}\n')
    message = Gio.DBusMessage.new_signal('/KGlobalSettings', 'org.kde.KGlobalSettings', 'notifyChange')
    message.set_body(GLib.Variant('(ii)', (0, 0)))
    bus.send_message(message, Gio.DBusSendMessageFlags.NONE)
    bus.flush_sync(None)


def bound_in_registry(action):
    """True once KDE's shortcut registry has a key for our component's action."""
    try:
        infos = call('org.kde.kglobalaccel', '/component/lomantis', 'org.kde.kglobalaccel.Component',
                     'allShortcutInfos', None, '(a(ssssssaiai))').unpack()[0]
    except GLib.Error:
        return False
    return any(info[0] == action and any(info[6]) for info in infos)


def gl_driver_loaded(pid):
    """The GL driver's libraries mapped in the process (the dispatch library alone is no driver)."""
    with open('/proc/%d/maps' % pid) as maps:
        paths = {line.split()[-1] for line in maps if '/' in line}
    return sorted(p for p in paths if any(mark in os.path.basename(p) for mark in ('EGL_mesa', 'GLX_mesa', '_dri.so',
                                                                                  'libLLVM', 'libgallium')))


def accessible_texts(pid):
    """The names of every accessible object of the program's windows."""
    gi.require_version('Atspi', '2.0')
    from gi.repository import Atspi
    Atspi.init()
    names = []

    def walk(node, depth):
        if node is None or depth > 40:
            return
        try:
            name = node.get_name()
            count = node.get_child_count()
        except GLib.Error:
            return
        if name:
            names.append(name)
        for i in range(count):
            walk(node.get_child_at_index(i), depth + 1)
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(i)
        try:
            if application is not None and application.get_process_id() == pid:
                walk(application, 0)
        except GLib.Error:
            continue
    return names


# --- the program ---------------------------------------------------------------

class Lomantis:
    def __init__(self, home, palette_key=None, x11_display=None, accessible=False, xwayland=False, binary=None):
        config = os.path.join(home, 'config', 'com.kordel.tavrin')
        os.makedirs(config, exist_ok=True)
        preferences = {'hasCompletedOnboarding': True}
        if palette_key:
            preferences['globalHotKey.v1'] = base64.b64encode(json.dumps(palette_key).encode()).decode()
        with open(os.path.join(config, 'preferences.json'), 'w') as f:
            json.dump(preferences, f)
        self.environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, 'config'),
                                XDG_DATA_HOME=os.path.join(home, 'data'), QT_QPA_PLATFORM='wayland')
        if x11_display:  # as on an X11 desktop (the benchmark's other half)
            self.environment.update(DISPLAY=x11_display, XDG_SESSION_TYPE='x11', QT_QPA_PLATFORM='xcb')
            self.environment.pop('WAYLAND_DISPLAY', None)
        elif xwayland:  # as it starts in a Plasma Wayland session: on the desktop's X server (KWin's Xwayland)
            self.environment.pop('QT_QPA_PLATFORM', None)
        if accessible:  # its views on the accessibility bus, for reading their texts
            self.environment['QT_LINUX_ACCESSIBILITY_ALWAYS_ON'] = '1'
        self.log_path = os.path.join(home, 'lomantis.log')
        self.log = open(self.log_path, 'wb')
        self.process = subprocess.Popen([binary or LOMANTIS], env=self.environment, stdout=self.log,
                                        stderr=self.log)

    def running(self):
        reply = call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'NameHasOwner',
                     GLib.Variant('(s)', ('com.kordel.tavrin',)), '(b)')
        return reply.unpack()[0]

    def palette(self):
        return window(PALETTE_TITLE, self.process.pid)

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


def run(home, palette_key, steps, accessible=False):
    app = Lomantis(home, palette_key, accessible=accessible)
    try:
        if check(poll(app.running, 30), 'the program is up as a Wayland client'):
            steps(app)
    finally:
        stopping = time.monotonic()
        output = app.stop()
        print('%5.1f s the program stopped in %.1f s' % (time.monotonic() - STARTED, time.monotonic() - stopping),
              flush=True)
        if failures:
            print('--- the program\'s output (last part)\n' + output[-4000:], flush=True)


def conflict_and_screenshot(app):
    # plasma-workspace gives Alt+Space to its runner.
    told = poll(lambda: notices.holding('桌面没有为岚衡绑定 Alt+Space', '快捷键设置', '再次启动 lomantis'), 15)
    check(told, 'the notice says the desktop did not bind Alt+Space, where to set a key and that a second start '
                'shows the palette')
    check(not notices.holding('按 Alt+Space'), 'no notice asks to press Alt+Space')
    check(not notices.holding('截图快捷键'), 'the screenshot key is not reported refused')
    screenshot_through_the_portal(app)
    footer_names_the_cause(app)


def screenshot_through_the_portal(app):
    # Meta+Shift+S was bound through the portal: its press reaches the program,
    # which shows its selection overlay over a still the desktop took
    # (scroll_from_key_test.py takes screenshots through it); Esc closes it.
    check(fake('keys', 'super+shift+s'), 'Meta+Shift+S pressed')
    overlay = poll(lambda: next((w for w in windows() if w['pid'] == app.process.pid and w['w'] >= 1600
                                 and w['h'] >= 1000), None), 20)
    if not check(overlay, 'the screenshot key shows the selection overlay over the whole screen'):
        return
    fake('keys', 'esc')
    check(poll(lambda: not any(w['pid'] == app.process.pid for w in windows()), 5),
          'Esc closes the overlay and no window of the program stays on screen')


def footer_names_the_cause(app):
    # A second start shows the palette; its footer says why Alt+Space does
    # nothing, as the notice did.
    subprocess.run([LOMANTIS], env=app.environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    if not check(poll(app.palette, 30), 'a second start shows the palette'):
        return
    hint = poll(lambda: next((n for n in accessible_texts(app.process.pid) if 'Alt+Space' in n), None), 15, 0.3)
    check(hint and '桌面没有绑定 Alt+Space' in hint and '占用' not in hint,
          'the palette\'s footer says the desktop did not bind Alt+Space (it says %r)' % hint)


def palette_on_its_key(app):
    check(not notices.holding('桌面没有为岚衡绑定 Ctrl+Alt+Space'), 'Ctrl+Alt+Space is bound')
    # Pressed once the desktop's shortcut registry holds the key for us.
    check(poll(lambda: bound_in_registry('alt-ctrl-space'), 20), 'the desktop\'s registry holds Ctrl+Alt+Space')
    # The first show builds the palette: it takes seconds under the sanitizers.
    fake('keys', 'ctrl+alt+space')
    pressed = time.monotonic()
    shown = poll(app.palette, 30, 0.05)
    print("first show after %.1f s" % (time.monotonic() - pressed), flush=True)
    if not check(shown, 'the palette key pressed through the compositor shows the palette'):
        return
    # The palette draws on the CPU and KWin draws window frames: nothing
    # needs the GL driver, which took 80 ms of the first show to load.
    check(not gl_driver_loaded(app.process.pid), 'the first show loaded no GL driver (%s)'
          % ', '.join(gl_driver_loaded(app.process.pid)))
    before = poll(lambda: (lambda band: band if mean_lightness(band) > 150 else None)(top_band(shown)), 5, 0.3)
    fake('text', '1+2')
    check(poll(lambda: top_band(shown) != before, 10, 0.3), 'typing reaches the palette (its query row changes)')
    light = mean_lightness(before or top_band(shown))
    set_color_scheme(dark=True)
    dark = poll(lambda: mean_lightness(top_band(shown)) < light - 60, 10, 0.3)
    check(dark, 'the palette follows the desktop to dark colours (mean lightness %.0f before)' % light)


notices = None


PALETTE_KEY_RUN = '--changed-palette-key'


def main():
    """The two runs, each on a desktop of its own, at the same time: one
    program per session bus, and most of each run is the sanitizer build
    starting up."""
    global notices
    changed_key_only = PALETTE_KEY_RUN in sys.argv
    other = None
    if not changed_key_only:
        other = subprocess.Popen(['bash', os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..',
                                                       'scripts', 'with-kde-session.sh'),
                                  sys.executable, os.path.abspath(__file__), PALETTE_KEY_RUN],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        relay = threading.Thread(target=lambda: [print('[changed key] ' + line.decode(errors='replace'), end='',
                                                       flush=True) for line in other.stdout])
        relay.start()
    notices = Notifications()
    try:
        base = tempfile.mkdtemp(prefix='lomantis-home.', dir=os.environ['XDG_RUNTIME_DIR'])
        if changed_key_only:
            ctrl_alt_space = {'keyCode': 49, 'modifierFlagsRawValue': 0x100000 | 0x80000, 'keyLabel': 'Space'}
            run(os.path.join(base, 'second'), ctrl_alt_space, palette_on_its_key)
        else:
            run(os.path.join(base, 'first'), None, conflict_and_screenshot, accessible=True)
    finally:
        notices.stop()
        if other:
            if other.wait(timeout=100) != 0:
                failures.append('the run with a changed palette key (exit %d)' % other.returncode)
            relay.join()
    return outcome()


if __name__ == '__main__':
    sys.exit(main())
