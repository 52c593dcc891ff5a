#!/usr/bin/python3
"""The palette on a Plasma Wayland desktop's own X server, as such a session
starts it: KWin with its Xwayland (scripts/with-kde-session.sh --xwayland),
the program on X11 there, its hot key through the desktop's shortcut portal.

Its window is never mapped before its frame is drawn. With its step stamps
on (LOMANTIS_STEP_TRACE) the program writes, in the order they happen on
its main thread, "show" (the palette is asked for), "first-drawn" (the
showing's first frame drawn into the window) and "exposed" (the display
reports the window on screen: on X11 only once it is mapped). A frame
drawn only once the map has exposed the window comes after "exposed";
drawn before the map, it comes before: the order, not the times, tells.
Each of two showings is checked (the first after the program's start, the
second of a palette shown before), and each must reach the screen (KWin's
window list).

Needs LOMANTIS_BINARY and FAKEINPUT. Polls for every state with a bound;
never sleeps a fixed time to let something happen.
"""
import os
import sys
import tempfile

import kde_desktop_test as desktop
from kwin_session import fake, poll

CTRL_ALT_SPACE = {'keyCode': 49, 'modifierFlagsRawValue': 0x100000 | 0x80000, 'keyLabel': 'Space'}
check = desktop.check
failures = desktop.failures


def steps_of_showing(log_path, number):
    """The step names of the NUMBERth showing (from its "show" on), in the order written."""
    with open(log_path, errors='replace') as log:
        names = [line.split()[1] for line in log if line.startswith('lomantis-step ') and len(line.split()) == 3]
    shows = [i for i, name in enumerate(names) if name == 'show']
    if len(shows) < number:
        return []
    following = shows[number] if len(shows) > number else len(names)
    return names[shows[number - 1]:following]


def showing(app, number):
    fake('keys', 'ctrl+alt+space')
    steps = poll(lambda: (lambda s: s if 'exposed' in s and 'first-drawn' in s else None)(
        steps_of_showing(app.log_path, number)), 30, 0.02)
    if not check(steps, 'showing %d: the palette key shows the palette, drawn and exposed' % number):
        return
    check(steps.index('first-drawn') < steps.index('exposed'),
          'showing %d: the palette\'s frame was drawn before its window was mapped (steps: %s)'
          % (number, ' '.join(steps)))
    check(poll(app.palette, 20, 0.05), 'showing %d: the palette is on screen' % number)


def main():
    if not os.environ.get('DISPLAY'):
        print('KWin runs without its X server (run inside scripts/with-kde-session.sh --xwayland)')
        return 1
    os.environ['LOMANTIS_STEP_TRACE'] = '1'
    desktop.notices = desktop.Notifications()
    home = tempfile.mkdtemp(prefix='lomantis-home.', dir=os.environ['XDG_RUNTIME_DIR'])
    app = desktop.Lomantis(home, CTRL_ALT_SPACE, xwayland=True)
    try:
        if check(poll(app.running, 60), 'the program is up on the desktop\'s X server') and \
                check(poll(lambda: desktop.bound_in_registry('alt-ctrl-space'), 20),
                      'the desktop\'s registry holds Ctrl+Alt+Space'):
            showing(app, 1)
            fake('keys', 'esc')
            if check(poll(lambda: not app.palette(), 10, 0.05), 'Esc hides the palette'):
                showing(app, 2)
    finally:
        output = app.stop()
        desktop.notices.stop()
        if failures:
            print('--- the program\'s output (last part)\n' + output[-4000:], flush=True)
    return desktop.outcome()


if __name__ == '__main__':
    sys.exit(main())
