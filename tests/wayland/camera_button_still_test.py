#!/usr/bin/python3
"""A screenshot started from the palette's camera button, on a headless KDE
Plasma desktop (scripts/with-kde-session.sh): the real program as a Wayland
client, the pointer through KWin's fake input, the still taken by the real
KDE portal.

Over a full-screen page (SCROLLING_PAGE), a second start shows the palette;
the pointer rests on the camera button until its tip shows, and clicks it.
The palette (with its tip) must be gone from the screen before the desktop
takes the still: a rectangle dragged over where the palette was and
"只截这一张" must copy exactly the page under it, as KWin shows the page
without the palette.

Needs LOMANTIS_BINARY, SCROLLING_PAGE and FAKEINPUT. Polls for every state
with a bound; never sleeps a fixed time to let something happen.
"""
import os
import subprocess
import sys
import tempfile
import threading
import time

from kwin_session import Program, clipboard_png, fake, overlay_button, poll, screen_pixels, windows

LOMANTIS = os.environ['LOMANTIS_BINARY']
PAGE = os.environ['SCROLLING_PAGE']
PALETTE_TITLE = '岚衡'
STARTED = time.monotonic()
failures = []


def check(condition, what):
    print('%5.1f s %s%s' % (time.monotonic() - STARTED, 'ok   ' if condition else 'FAIL ', what), flush=True)
    if not condition:
        failures.append(what)
    return condition


def region(shot, rectangle):
    """The BGRA rows of `rectangle` (x, y, w, h) in a screen_pixels() answer."""
    width, height, stride, data = shot
    x, y, w, h = rectangle
    return [data[row * stride + 4 * x:row * stride + 4 * (x + w)] for row in range(y, y + h)]


def differing_pixels(rows_a, rows_b, tolerance=2, where=None):
    """How many pixels differ by more than `tolerance` in a colour channel
    (both in BGRA); their positions go to `where` when given."""
    count = 0
    for y, (a, b) in enumerate(zip(rows_a, rows_b)):
        if a == b:
            continue
        for x in range(0, min(len(a), len(b)), 4):
            if any(abs(a[x + c] - b[x + c]) > tolerance for c in range(3)):
                count += 1
                if where is not None:
                    where.append((x // 4, y))
    return count


def png_rows(png, size):
    """The PNG's pixels as BGRA rows, when it is `size` (w, h) large."""
    w, h = size
    out = subprocess.run(['convert', 'png:-', '-depth', '8', '-alpha', 'off', 'bgra:-'], input=png,
                         capture_output=True, timeout=30)
    if out.returncode != 0 or len(out.stdout) != w * h * 4:
        return None
    return [out.stdout[y * w * 4:(y + 1) * w * 4] for y in range(h)]


class Lomantis(Program):
    def __init__(self, home):
        super().__init__(LOMANTIS, home)

    def palette(self):
        return next((w for w in windows() if w['caption'] == PALETTE_TITLE and w['pid'] == self.process.pid
                     and not w['minimized']), None)


def camera_button_pressed(app, screen):
    """Shows the palette (a second start), rests the pointer on its camera
    button until the button's tip shows, and clicks it. The palette's window
    once the selection overlay shows, else None."""
    for attempt in range(3):
        fake('move', '5', '5')
        subprocess.run([LOMANTIS], env=app.environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60)
        palette = poll(app.palette, 30)
        if not check(palette, 'a second start shows the palette'):
            return None
        # The palette's header: the camera button is the second last control,
        # its centre 75 points left of the window's right edge and 30 below
        # its top; its tip shows under the header while the pointer rests on it.
        button = (palette['x'] + palette['w'] - 75, palette['y'] + 30)
        under_header = (palette['x'], palette['y'] + 58, palette['w'], 40)
        # Once its fade-in has ended: two shots alike.
        last = [None]

        def settled():
            band = region(screen_pixels(), under_header)
            alike = band == last[0]
            last[0] = band
            return band if alike else None
        before_tip = poll(settled, 10, 0.2) or last[0]
        fake('move', str(button[0]), str(button[1]))
        if attempt == 0:  # the button keeps its hover from the last try
            tip = poll(lambda: differing_pixels(region(screen_pixels(), under_header), before_tip) > 50, 10, 0.3)
            check(tip, 'the pointer on the camera button shows its tip')
        fake('click', str(button[0]), str(button[1]))
        if poll(lambda: app.overlay(screen), 20):
            return palette
        # Now and then the desktop's portal fails to take the still (its KDE
        # back end logs "libpng error: Read Error"); the program then opens
        # the desktop's own screenshot dialog: closed, and pressed again.
        print('the desktop took no still; again', flush=True)
        fake('keys', 'esc')
        poll(lambda: all(w['pid'] != app.process.pid for w in windows()) and len(windows()) <= 1, 10)
    return None


def steps(app, screen):
    page_alone = screen_pixels()
    palette = camera_button_pressed(app, screen)
    if not check(palette, 'the camera button shows the selection overlay'):
        return
    button = (palette['x'] + palette['w'] - 75, palette['y'] + 30)
    check(not app.palette(), 'the palette is gone')

    # Over where the palette and its tip were, and a margin.
    margin = 12
    x0, y0 = max(palette['x'] - margin, 0), max(palette['y'] - margin, 0)
    x1 = min(palette['x'] + palette['w'] + margin, screen[0])
    y1 = min(palette['y'] + palette['h'] + margin, screen[1])
    chosen = (x0, y0, x1 - x0, y1 - y0)
    fake('drag', str(x0), str(y0), str(x1), str(y1))
    # Above the selection's white border, which shows while it is dragged.
    buttons = poll(lambda: overlay_button(y0 - 4), 10, 0.3)
    if not check(buttons, 'the dragged rectangle shows the overlay\'s buttons'):
        return
    # "只截这一张" lies right of "滚动截图", 10 points on.
    fake('click', str(buttons[2] + 40), str(buttons[1]))
    png = poll(lambda: (lambda p: p if p.startswith(b'\x89PNG') else None)(clipboard_png()), 15, 0.3)
    if not check(png, '"只截这一张" copies the rectangle as PNG'):
        return
    copied = png_rows(png, chosen[2:])
    if not check(copied, 'the copy is the rectangle\'s size, %dx%d' % chosen[2:]):
        return
    # The desktop's still shows the pointer, which rests where the camera
    # button was: the pointer's square is left out.
    pointer = (button[0] - 8 - x0, button[1] - 8 - y0, 48, 48)
    where = []
    differing_pixels(copied, region(page_alone, chosen), where=where)
    palette_pixels = [(x, y) for x, y in where if not (pointer[0] <= x < pointer[0] + pointer[2]
                                                       and pointer[1] <= y < pointer[1] + pointer[3])]
    box = ''
    if palette_pixels:
        xs, ys = [x + x0 for x, _ in palette_pixels], [y + y0 for _, y in palette_pixels]
        box = ', within %d,%d to %d,%d' % (min(xs), min(ys), max(xs), max(ys))
    check(not palette_pixels, 'the still holds no pixel of the palette: the copy is the page under it, but for the '
                              'pointer (%d pixels differ%s)' % (len(palette_pixels), box))

def main():
    page_lines = []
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
        app = Lomantis(home)
        if check(poll(app.running, 30), 'the program is up as a Wayland client'):
            steps(app, screen)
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
