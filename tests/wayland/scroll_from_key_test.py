#!/usr/bin/python3
"""Screenshots started the way a user starts them, on a headless KDE Plasma
desktop (scripts/with-kde-session.sh): the real program as a Wayland
client, keys and the pointer through KWin's fake input.

Over a full-screen page (SCROLLING_PAGE), Meta+Shift+S (bound through the
desktop's shortcut portal) shows our selection overlay over a still the
desktop took without its dialog. A dragged rectangle and "只截这一张" copy
that rectangle as PNG. Again, with "滚动截图": the desktop asks which window
to share (the headless KWin sends no frames of its screen, so the program
casts a window, LOMANTIS_CAST_WINDOW=1: the full-screen page); the page
then scrolls 300 rows, Meta+Shift+S finishes, and the clipboard's PNG must
be the rectangle's width and (up to the last step or two) 300 rows taller.
A third time over a list of numbered rows that a wheel flick scrolls far
faster than the frames: the clipboard's PNG must be the list from the
rectangle's top, row for row (what did not join is left out, never joined
at a wrong row).

Needs LOMANTIS_BINARY, SCROLLING_PAGE and FAKEINPUT. Polls for every state
with a bound; never sleeps a fixed time to let something happen.
"""
import os
import struct
import subprocess
import sys
import tempfile
import threading
import time

from kwin_session import Program, clipboard_png, fake, overlay_button, poll, windows

LOMANTIS = os.environ['LOMANTIS_BINARY']
PAGE = os.environ['SCROLLING_PAGE']
SHARING = 'Screen Sharing'
STARTED = time.monotonic()
failures = []


def check(condition, what):
    print('%5.1f s %s%s' % (time.monotonic() - STARTED, 'ok   ' if condition else 'FAIL ', what), flush=True)
    if not condition:
        failures.append(what)
    return condition


def png_size(png):
    if not png.startswith(b'\x89PNG\r\n\x1a\n') or len(png) < 24:
        return None
    return struct.unpack('>II', png[16:24])


def open_overlay(app, screen):
    """Meta+Shift+S until the overlay shows (the key is bound once the
    program's portal session is up)."""
    for _ in range(10):
        fake('keys', 'super+shift+s')
        if poll(lambda: app.overlay(screen), 6):
            return True
    return False


def select(app, screen, rectangle):
    """Drags out `rectangle` on the overlay and finds its scroll button."""
    x, y, w, h = rectangle
    fake('drag', str(x), str(y), str(x + w), str(y + h))
    return poll(lambda: overlay_button(y), 10, 0.3)


def answer_sharing():
    """The desktop's screen-sharing dialog: the first window's tile (the
    page, the only window), then "Share". A click before the dialog is
    ready is lost, so each try presses again."""
    shown = poll(lambda: next((w for w in windows() if w['caption'].startswith(SHARING)), None), 30)
    if not check(shown, 'choosing "滚动截图" asks the desktop which window to share'):
        return False
    right, bottom = shown['x'] + shown['w'], shown['y'] + shown['h']
    for _ in range(8):
        fake('click', str(shown['x'] + 150), str(shown['y'] + 240))
        fake('click', str(right - 138), str(bottom - 25))
        if poll(lambda: not any(w['caption'].startswith(SHARING) for w in windows()), 1.5):
            return True
    return False


def steps(app, page, screen):
    # A still: the overlay over the desktop's still, a rectangle, "只截这一张".
    if not check(open_overlay(app, screen), 'Meta+Shift+S shows our overlay over the whole screen (no dialog of '
                                            'the desktop)'):
        return
    still = (300, 400, 240, 160)
    button = select(app, screen, still)
    if not check(button, 'the dragged rectangle shows the overlay\'s buttons'):
        return
    # "只截这一张" lies right of "滚动截图", 10 points on.
    fake('click', str(button[2] + 40), str(button[1]))
    copied = poll(lambda: png_size(clipboard_png()), 15, 0.3)
    check(copied == (still[2], still[3]), '"只截这一张" copies the rectangle as PNG (%s)' % (copied,))
    check(poll(lambda: not app.overlay(screen), 5), 'the overlay is gone')

    # A scrolling capture from the same key.
    if not check(open_overlay(app, screen), 'Meta+Shift+S shows the overlay again'):
        return
    scrolling = (200, 300, 500, 400)
    button = select(app, screen, scrolling)
    if not check(button, 'the second rectangle shows the buttons'):
        return
    fake('click', str(button[0]), str(button[1]))
    if not check(answer_sharing(), 'the desktop\'s dialog took the answer (share the page)'):
        return
    # The session runs once its panel shows (a second window of the program).
    running = poll(lambda: any(w['pid'] == app.process.pid and w['h'] < screen[1] for w in windows()), 20)
    check(running, 'the scrolling capture runs: its panel shows')
    page.stdin.write(b'scroll\n')
    page.stdin.flush()
    scrolled = poll(lambda: 'scrolled' in page_lines, 20)
    check(scrolled, 'the page scrolled 300 rows')
    # The key finishes it; the frame of the last step or two may not have
    # been read by then (nothing outside tells the stitched height).
    fake('keys', 'super+shift+s')
    size = poll(lambda: (lambda s: s if s and s[1] > scrolling[3] else None)(png_size(clipboard_png())), 20, 0.3)
    check(size and size[0] == scrolling[2] and scrolling[3] + 280 <= size[1] <= scrolling[3] + 300,
          'the key finishes it and the clipboard holds the stitched page, %d wide and the 300 rows it scrolled '
          'through below its %d (%s)' % (scrolling[2], scrolling[3], size))

    # A flick over numbered rows.
    page.stdin.write(b'rows\n')
    page.stdin.flush()
    if not check(poll(lambda: 'rows shown' in page_lines, 10), 'the page shows numbered rows'):
        return
    before = clipboard_png()
    if not check(open_overlay(app, screen), 'Meta+Shift+S shows the overlay a third time'):
        return
    button = select(app, screen, scrolling)
    if not check(button, 'the third rectangle shows the buttons'):
        return
    fake('click', str(button[0]), str(button[1]))
    if not check(answer_sharing(), 'the desktop\'s dialog took the answer again'):
        return
    running = poll(lambda: any(w['pid'] == app.process.pid and w['h'] < screen[1] for w in windows()), 20)
    check(running, 'the third scrolling capture runs')
    page.stdin.write(b'flick\n')
    page.stdin.flush()
    check(poll(lambda: 'flicked' in page_lines, 20), 'the wheel flicked the list 24 notches')
    fake('keys', 'super+shift+s')
    # Frames the flick outran are each searched at full resolution before
    # they are left out: a sanitizer build on a loaded machine takes a while.
    flicked = poll(lambda: (lambda png: png if png_size(png) and png != before else None)(clipboard_png()), 60, 0.3)
    if not check(flicked, 'the key finishes the flicked capture and the clipboard holds its PNG'):
        return
    path = os.path.join(os.environ['XDG_RUNTIME_DIR'], 'flicked.png')
    with open(path, 'wb') as f:
        f.write(flicked)
    page.stdin.write(b'check %s %d %d\n' % (path.encode(), scrolling[0], scrolling[1]))
    page.stdin.flush()
    verdict = poll(lambda: next((line for line in page_lines if line.startswith('check ')), None), 10)
    check(verdict and verdict.startswith('check ok') and png_size(flicked)[0] == scrolling[2],
          'the flicked image is the list from the rectangle\'s top, row for row (%s)' % verdict)


page_lines = []


def main():
    page = subprocess.Popen([PAGE], env=dict(os.environ, QT_QPA_PLATFORM='wayland'), stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE)
    relay = threading.Thread(target=lambda: [page_lines.append(line.decode().strip()) for line in page.stdout])
    relay.start()
    app = None
    try:
        shown = poll(lambda: next((line for line in page_lines if line.startswith('shown ')), None), 30)
        if not check(shown, 'the page fills the screen'):
            return 1
        screen = tuple(int(n) for n in shown.split()[1].split('x'))
        home = tempfile.mkdtemp(prefix='lomantis-home.', dir=os.environ['XDG_RUNTIME_DIR'])
        app = Program(LOMANTIS, home, LOMANTIS_CAST_WINDOW='1')
        if check(poll(app.running, 30), 'the program is up as a Wayland client'):
            steps(app, page, screen)
    finally:
        if app:
            output = app.stop()
            if failures:
                print('--- the program\'s output (last part)\n' + output[-4000:], flush=True)
        page.terminate()
        try:
            page.wait(30)  # a sanitizer build checks for leaks on its way out
        except subprocess.TimeoutExpired:
            page.kill()
            page.wait()
        relay.join(5)
    if failures:
        print('%d check(s) failed' % len(failures))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
