"""Waiting for what a door shows, in one loop for every waiter. The descriptors that can bring
something are watched (no fixed sleep), what arrives is taken in, the awaited condition is
checked, and the wait ends early when the door has ended or closed the line, so that a failure
shows at once and with the screens that explain it."""
import select
import time


class Ended(AssertionError):
    """The door ended, or closed the caller's line, before what was awaited came."""

    def __init__(self, what, screens):
        super().__init__("the door ended before %s; %s" % (what, screens))
        self.what = what


class TimedOut(AssertionError):
    """What was awaited did not come in time."""


def pump(terminals, wait, extra_fds=()):
    """Waits up to `wait` seconds for any of the open terminals that read (or `extra_fds`) to
    have something, then takes in what every such terminal has."""
    live = [t for t in terminals if t.listening]
    select.select([t.fd for t in live] + list(extra_fds), [], [], wait)
    for t in live:
        t.read_ready()


def until(predicate, what, pump, running, timeout, screens):
    """Returns once `predicate()` holds. `pump(wait)` takes in what arrives; `running()` tells
    whether anything more can come; `screens()` describes what is shown, for the failure."""
    deadline = time.monotonic() + timeout
    while not predicate():
        if not running():
            pump(0)
            if predicate():
                return
            raise Ended(what, screens())
        if time.monotonic() > deadline:
            raise TimedOut("timed out waiting for %s; %s" % (what, screens()))
        pump(0.02)
