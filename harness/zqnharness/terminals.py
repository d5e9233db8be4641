"""The two ends a person sits at. The sysop's terminal is a pseudo-terminal's master, shown in
UTF-8; a caller's line is a socket, a pseudo-terminal's master or a socketpair's end, shown in
code page 437, with telnet when the door serves telnet, and a terminal that answers the door's
ANSI probe (or keeps silent, or trickles an answer that never ends). Both are read without
blocking into a screen and keep every byte they received; a caller who never reads leaves all
the door sends in the line."""
import errno
import fcntl
import os
import re
import select
import socket
import struct
import termios
import time

from . import waiting
from .screens import COLUMNS, ROWS, Screen
from .telnet import TelnetDecoder

PROBE = b"\x1b[6n"


def open_pty(echo=True):
    """A pseudo-terminal of 80 x 25 as (master, slave). A caller's line has no echo: the door
    puts it in raw mode itself, and nothing may echo before that."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    if not echo:
        attrs = termios.tcgetattr(slave)
        attrs[3] &= ~termios.ECHO
        termios.tcsetattr(slave, termios.TCSANOW, attrs)
    return master, slave


class Terminal:
    """A descriptor read without blocking into a screen. `closed`: the other side has gone
    (end of file or a hung-up pseudo-terminal); `gone`: this side has closed it; `reads`:
    whether this side reads what arrives at all."""

    reads = True

    def __init__(self, fd, encoding, answer=None, owner=None):
        self.fd = fd
        self.owner = owner  # the socket object that owns `fd`, kept alive with it
        self.encoding = encoding
        os.set_blocking(fd, False)
        self.screen = Screen(encoding, answer)
        self.received = bytearray()
        self.closed = False
        self.gone = False

    @property
    def open(self):
        return not (self.closed or self.gone)

    @property
    def listening(self):
        """Whether what arrives is taken in: the line is open and this side reads it."""
        return self.reads and self.open

    def read_ready(self):
        """Takes in what has arrived, until nothing more is there or the line is closed."""
        while self.listening:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return
            except OSError as e:  # EIO: the pseudo-terminal's other side is closed
                if e.errno not in (errno.EIO, errno.ECONNRESET, errno.EBADF):
                    raise
                data = b""
            if not data:
                self.closed = True
                return
            data = self.take(data)
            self.received += data
            self.screen.feed(data)

    def take(self, data):
        """What of the bytes read is shown (all of them, on a plain terminal)."""
        return data

    def pump(self, wait=0.05):
        waiting.pump([self], wait)

    def wait_until(self, predicate, what, timeout=10):
        waiting.until(predicate, what, self.pump, lambda: self.open, timeout,
                      lambda: "screen:\n" + self.screen.text())

    def wait_for(self, pattern, timeout=10):
        rx = re.compile(pattern)
        self.wait_until(lambda: rx.search(self.screen.text()), repr(pattern), timeout)

    def send(self, data):
        if self.gone:
            return
        if isinstance(data, str):
            data = data.encode(self.encoding)
        view = memoryview(data)
        while view:
            try:
                view = view[os.write(self.fd, view):]
            except BlockingIOError:
                select.select([], [self.fd], [], 0.1)
            except OSError:
                return

    def offer(self, data, wait=0.0):
        """Writes what the line takes of `data` without blocking, having waited up to `wait`
        seconds for room when it took nothing; returns how many bytes it took. An OSError
        says the line is broken."""
        if self.gone:
            return 0
        if isinstance(data, str):
            data = data.encode(self.encoding)
        try:
            return os.write(self.fd, data)
        except BlockingIOError:
            select.select([], [self.fd], [], wait)
            return 0

    def close(self):
        if not self.gone:
            self.gone = True
            if self.owner is not None:
                self.owner.close()
            else:
                os.close(self.fd)


class SysopTerminal(Terminal):
    """The sysop's terminal. Its slave is held open here as long as the terminal is, so that
    reading it never ends early while the door has not yet opened the terminal itself."""

    def __init__(self, master, slave):
        super().__init__(master, "utf-8")
        self.slave = slave

    def close(self):
        if not self.gone:
            os.close(self.slave)
        super().close()


class LineCaller(Terminal):
    """The caller's end of the line. `probe_at`: when the door's ANSI probe came (monotonic
    clock); with `answer_probe` False the caller's terminal keeps silent; with `reads` False
    the caller never reads the line (nor sees the probe). `encoding`: how the caller's
    terminal decodes what it gets, "cp437" (a terminal program made for boards) or "utf-8"
    (an ordinary terminal); either answers a cursor position request from where its own
    decoding has put the cursor. `reports`: how many such requests it answers (all unless
    given: 1 answers the terminal check and no later one)."""

    def __init__(self, fd, telnet=False, answer_probe=True, owner=None, reads=True,
                 encoding="cp437", reports=None):
        super().__init__(fd, encoding, answer=self._answer, owner=owner)
        self.telnet = TelnetDecoder(self.send) if telnet else None
        self.answer_probe = answer_probe
        self.reports = reports
        self.answered = 0
        self.reads = reads
        self.probe_at = None

    @classmethod
    def telnet_to(cls, port, timeout=10, typed_ahead=b"", **kw):
        """A telnet caller on the loopback port, which the door may not have opened yet;
        `typed_ahead` goes the moment the connection stands, before anything has come."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                sock = socket.create_connection(("127.0.0.1", port), timeout=1)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.005)
        sock.sendall(typed_ahead)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return cls(sock.fileno(), telnet=True, owner=sock, **kw)

    def _answer(self, data):
        if self.answer_probe and (self.reports is None or self.answered < self.reports):
            self.answered += 1
            self.send(data)

    def take(self, data):
        if self.telnet:
            data = self.telnet.feed(data)
        if self.probe_at is None and PROBE in bytes(self.received[-len(PROBE):]) + data:
            self.probe_at = time.monotonic()
        return data

    def trickle_probe_answer(self, pump, every):
        """Answers the probe as a terminal that never finishes: ESC, then a digit every
        `every` seconds for as long as `pump(wait)`, which takes in what arrives, lets it go on
        (it raises to end it)."""
        self.send(b"\x1b")
        while True:
            self.send(b"5")
            end = time.monotonic() + every
            while time.monotonic() < end:
                pump(every)

    def hang_up(self):
        """The caller drops the line."""
        self.close()
