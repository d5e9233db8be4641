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


def unread_by_peer(sock):
    """How many of the bytes sent on the loopback TCP socket `sock` have reached the other end
    and wait there unread by its program (the receive queue of the peer's socket, from
    /proc/net/tcp); None when the peer's socket is not found (it is closed)."""
    here, there = sock.getsockname()[1], sock.getpeername()[1]
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            local, remote = (int(a.rsplit(":", 1)[1], 16) for a in fields[1:3])
            if local == there and remote == here:
                return int(fields[4].split(":")[1], 16)
    return None


def until_read_by_peer(sock, pump, timeout=10):
    """Returns once the program at the other end of `sock` has read everything sent to it,
    taking in what comes meanwhile with `pump(wait)`."""
    deadline = time.monotonic() + timeout
    while unread_by_peer(sock):
        if time.monotonic() > deadline:
            raise TimedOut("the other end did not read what was sent within %s s" % timeout)
        pump(0.001)
