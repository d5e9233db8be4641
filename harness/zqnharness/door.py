"""The door as a board starts it in a game's directory: the program with its arguments, the
door's environment (environment.py) with the settings a test names, the sysop's terminal when
there is a sysop, and the caller's line by its transport:

- "telnet": the door's own telnet server on a free loopback port (options follow a comma, as
  in "telnet,utf8"), the caller connecting at once unless `connect` is False;
- "stdio": the caller on the door's standard input and output, a pseudo-terminal of its own;
- "socket": a connected socket handed over by its descriptor ("socket,telnet": one on which
  the board speaks telnet);
- "door32": the same socket named as the comm handle of a DOOR32.SYS that the test wrote
  (`door32(handle)` writes it; the arguments name it with -D);
- "connect": the board listens on a loopback port and the door connects to it
  (ZQN_COM1=connect:...), the caller's connection bridged to it;
- None: no caller's line (a local game, or a start that never gets one).

`caller` holds the options of the caller's terminal (LineCaller's: answer_probe, reads), and
`typed_ahead` what the caller types before the door has looked at the line: on a handed-over
socket and on standard streams it waits there before the door starts, over telnet it goes with
the connection (made while the door is held, so that it is there before the door answers). With `from_shell` the sysop's terminal is also
the door's standard streams, as when the sysop types the command at a shell. The door waits for
what either side shows (waiting.py) and closes everything it opened."""
import os
import re
import signal
import socket
import time

from . import places, waiting
from .environment import door_environment
from .process import Process
from .terminals import LineCaller, SysopTerminal, open_pty


def listening(port):
    """Whether a socket listens on the loopback `port` (read in /proc, without connecting)."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            if fields[3] == "0A" and int(fields[1].rsplit(":", 1)[1], 16) == port:
                return True
    return False


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Door(Process):
    """The door's process with `sysop` (its terminal, or None) and `caller` (the line)."""

    def __init__(self, directory, args=("door.cfg",), transport=None, sysop=False,
                 from_shell=False, settings=None, program=None, connect=True,
                 fsize_limit=None, stderr_path=None, caller=None, typed_ahead=b"",
                 door32=None):
        settings = dict(settings or {})
        self.caller_options = dict(caller or {})
        self.typed_ahead = typed_ahead
        settings.setdefault("ZQN_CONSOLE", "tty" if sysop else "none")
        self.dir = directory
        self.sysop = self.caller = None
        self.port = None
        stdin = stdout = controlling = None
        stderr = stderr_path
        kind, _, options = (transport or "").partition(",")
        line_slave = door_end = None
        if sysop:
            master, controlling = open_pty()
            self.sysop = SysopTerminal(master, controlling)
            if from_shell:
                stdin = stdout = stderr = controlling
        if kind == "telnet":
            self.port = free_port()
            settings["ZQN_COM1"] = "telnet:%d" % self.port + ("," + options if options else "")
        elif kind == "stdio":
            line_master, line_slave = open_pty(echo=False)
            stdin = stdout = line_slave
            settings["ZQN_COM1"] = "stdio"
            os.write(line_master, typed_ahead)  # waits in the terminal before the door starts
        elif kind in ("socket", "door32"):
            ours, door_end = socket.socketpair()
            ours.sendall(typed_ahead)
            if kind == "socket":
                settings["ZQN_COM1"] = "fd:%d" % door_end.fileno() + (
                    "," + options if options else "")
            else:
                door32(door_end.fileno())
        elif kind == "connect":
            board = socket.create_server(("127.0.0.1", 0))
            settings["ZQN_COM1"] = "connect:127.0.0.1:%d" % board.getsockname()[1] + (
                "," + options if options else "")
        elif kind:
            raise ValueError("no transport %r" % transport)
        super().__init__([program or places.PROGRAM] + list(args), directory,
                         door_environment(**settings), stdin=stdin, stdout=stdout,
                         stderr=stderr, controlling=controlling, fsize_limit=fsize_limit,
                         pass_fds=(door_end.fileno(),) if door_end else ())
        if kind == "stdio":
            os.close(line_slave)
            self.caller = LineCaller(line_master, **self.caller_options)
        elif kind in ("socket", "door32"):
            door_end.close()  # the door has its own copy now
            self.caller = LineCaller(ours.fileno(), telnet="telnet" in options.split(","),
                                     owner=ours, **self.caller_options)
        elif kind == "connect":
            board.settimeout(10)
            try:
                conn, _ = board.accept()
            finally:
                board.close()
            self.caller = LineCaller(conn.fileno(), telnet="telnet" in options.split(","),
                                     owner=conn, **self.caller_options)
        elif kind == "telnet" and connect:
            self.connect()

    def connect(self, timeout=10):
        """The telnet caller calls. Keys typed on connecting are on the connection before the
        door can look at it: the door is held while the caller connects and types."""
        if not self.typed_ahead:
            self.caller = LineCaller.telnet_to(self.port, timeout, **self.caller_options)
            return
        deadline = time.monotonic() + timeout
        while not listening(self.port):
            if time.monotonic() > deadline or not self.alive():
                raise waiting.TimedOut("the door did not listen on port %d" % self.port)
            time.sleep(0.002)
        self.signal(signal.SIGSTOP)
        try:
            self.caller = LineCaller.telnet_to(self.port, timeout, self.typed_ahead,
                                               **self.caller_options)
        finally:
            self.signal(signal.SIGCONT)

    def terminals(self):
        return [t for t in (self.sysop, self.caller) if t is not None]

    def pump(self, wait=0.02):
        waiting.pump(self.terminals(), wait)

    def running(self):
        """Whether more can come: the door runs and has not closed the caller's line."""
        return self.alive() and not (self.caller and self.caller.closed)

    def screens(self):
        return "caller's screen:\n%s\nsysop's screen:\n%s" % (
            self.caller.screen.text() if self.caller else "",
            self.sysop.screen.text() if self.sysop else "")

    def wait_until(self, predicate, what, timeout=10):
        waiting.until(predicate, what, self.pump, self.running, timeout, self.screens)

    def caller_shows(self, pattern, timeout=10):
        rx = re.compile(pattern)
        self.wait_until(lambda: rx.search(self.caller.screen.text()), repr(pattern), timeout)

    def sysop_shows(self, pattern, timeout=10):
        rx = re.compile(pattern)
        self.wait_until(lambda: rx.search(self.sysop.screen.text()), "sysop: %r" % pattern,
                        timeout)

    def end(self, timeout=15):
        """The exit code once the door has ended (None if it has not within `timeout`)."""
        return self.wait(timeout, self.terminals())

    def close(self):
        """The caller hangs up, the door is killed if it still runs, the sysop's terminal
        goes."""
        if self.caller:
            self.caller.hang_up()
        self.kill()
        if self.sysop:
            self.sysop.close()
