"""What each hostile caller does once the door has started, until the session ends the call
(session.py): the session's pump raises when the door has ended the call or holds it far past
its time; a line that breaks under the caller is the door's end of the call too."""
import time

from .. import layout
from ..telnet import negotiation_storm

F6, F9 = b"\x1b[17~", b"\x1b[20~"
STORM = negotiation_storm()
NO_KEY = b"z" * 4096  # no key of any prompt's: never a way on


def storm(s):
    """Requests without end; nothing is ever read."""
    offset = 0
    while True:
        try:
            taken = s.line.offer(STORM[offset:] + STORM[:offset], wait=0.02)
        except OSError:
            raise s.line_broken()
        offset = (offset + taken) % len(STORM)
        s.check()


def xoff(s):
    """To the menu, and everything it says held; with "f9" the sysop ends the call."""
    s.wait_text(layout.PRESS_ENTER)
    s.line.send(b"\r\x13")
    if s.plan.variant == "f9":
        s.hold(2 if s.short else 20)
        s.sysop.send(F9)
        s.f9_at = time.monotonic()
        # The top ten then waits for the caller's Enter, as after any F9: a second F9 (a
        # second later) ends that wait.
        s.hold(1)
        s.sysop.send(F9)
    while True:
        s.pump()


def trickle(s):
    s.wait_until(lambda: s.line.probe_at is not None, "the terminal check")
    s.line.trickle_probe_answer(s.pump, 0.005 if s.short else 0.5)


def flood(s):
    """Keys without end at the menu, the answer prompt or the top ten; in the short form the
    sysop takes an hour away with F6 once they run: the time is up."""
    s.wait_text(layout.PRESS_ENTER)
    s.line.send(b"\r")
    s.wait_text(layout.MENU)
    if s.plan.variant == "answer":
        s.line.send(b"s")
        s.wait_until(lambda: layout.offered(s.line.screen), "the lit categories")
        s.line.send(layout.CATEGORY_KEYS[sorted(layout.offered(s.line.screen))[0]])
        s.wait_until(lambda: layout.asks_answer(s.line.screen), "the answer mask")
    elif s.plan.variant == "topten":
        s.line.send(b"q")
        s.wait_text(layout.TOP_TEN)
        s.wait_text(layout.PRESS_ENTER)
    started = time.monotonic()
    while True:
        if s.short and s.f6_at is None and time.monotonic() > started + 1:
            s.sysop.send(F6 * 13)
            s.f6_at = time.monotonic()
        try:
            s.line.offer(NO_KEY)
        except OSError:
            raise s.line_broken()
        s.pump(0.002)


CALLERS = {"storm": storm, "xoff": xoff, "trickle": trickle, "flood": flood}
