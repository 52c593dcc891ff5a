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
import os
import subprocess
import sys
import threading
import time

from kwin_session import fake, poll, windows

PROGRAM = os.environ['SCROLLING_CAPTURE']
DIALOG = 'Screen Sharing'
STARTED = time.monotonic()


def say(what):
    print('%5.1f s %s' % (time.monotonic() - STARTED, what), flush=True)


def dialog():
    return next((w for w in windows() if w['caption'].startswith(DIALOG)), None)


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
