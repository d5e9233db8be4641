"""Runs the built door in a scratch directory and reads its screens with a terminal emulator.

The sysop's terminal is a pseudo-terminal whose output feeds a pyte screen; callers connect
over loopback sockets and get a pyte screen of their own.
"""
import os
import re
import shutil
import socket
import tempfile
import time

import pexpect
import pyte

PROGRAM = os.environ.get("ZQN21", "zqn21")
DEMO = os.environ.get("ZQN_DATA_DIR", "")
VIRTUAL_START = "2026-12-21T10:00:00"


def scratch_dir(with_demo=True):
    d = tempfile.mkdtemp(prefix="zqn-e2e-")
    if with_demo:
        for name in os.listdir(DEMO):
            shutil.copy(os.path.join(DEMO, name), d)
    return d


def read_questions(category):
    """The (question, answer) pairs of a category's source file."""
    src = os.path.join(os.path.dirname(__file__), "..", "..", "data", "questions",
                       "data%d.txt" % category)
    with open(src, encoding="ascii") as f:
        lines = f.read().splitlines()
    return list(zip(lines[0::2], lines[1::2]))


class Screen:
    """A terminal emulator screen fed with bytes."""

    def __init__(self, cols=80, rows=25):
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)

    def feed(self, data):
        self.stream.feed(data)

    def text(self):
        return "\n".join(self.screen.display)

    def row(self, n):
        """Row n, counted from 1."""
        return self.screen.display[n - 1]

    def fg(self, row, col):
        return self.screen.buffer[row - 1][col - 1].fg


class Door:
    """The door program on a sysop terminal (a pseudo-terminal of 80 x 25)."""

    def __init__(self, args, cwd, env=None, console=True):
        full_env = dict(os.environ)
        full_env.update({"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
                         "ZQN_CLOCK": "virtual:" + VIRTUAL_START})
        if not console:
            full_env["ZQN_CONSOLE"] = "none"
        full_env.update(env or {})
        self.cwd = cwd
        self.screen = Screen()
        self.child = pexpect.spawn(PROGRAM, args, cwd=cwd, env=full_env, dimensions=(25, 80))

    def pump(self, timeout=0.05):
        try:
            while True:
                data = self.child.read_nonblocking(65536, timeout=timeout)
                self.screen.feed(data)
                timeout = 0.01
        except pexpect.TIMEOUT:
            pass
        except pexpect.EOF:
            pass

    def wait_for(self, pattern, timeout=10):
        deadline = time.time() + timeout
        rx = re.compile(pattern)
        while time.time() < deadline:
            self.pump()
            if rx.search(self.screen.text()):
                return self.screen.text()
            if not self.child.isalive():
                self.pump()
                if rx.search(self.screen.text()):
                    return self.screen.text()
                break
        raise AssertionError("timed out waiting for %r; screen:\n%s" % (pattern, self.screen.text()))

    def wait_until(self, predicate, what, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            self.pump()
            if predicate(self.screen):
                return
            if not self.child.isalive():
                break
        raise AssertionError("timed out waiting for %s; screen:\n%s" % (what, self.screen.text()))

    def send(self, keys):
        self.child.send(keys)

    def exit_code(self, timeout=15):
        deadline = time.time() + timeout
        while self.child.isalive() and time.time() < deadline:
            self.pump()
        self.pump()
        self.child.close()
        return self.child.exitstatus


class Caller:
    """A caller over a loopback socket, with a screen of their own."""

    def __init__(self, port, timeout=10):
        deadline = time.time() + timeout
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=1)
                break
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.05)
        self.sock.setblocking(False)
        self.screen = Screen()
        self.received = bytearray()

    def pump(self, wait=0.05):
        end = time.time() + wait
        while True:
            try:
                data = self.sock.recv(65536)
                if not data:
                    return False
                self.received += data
                self.screen.feed(data)
            except BlockingIOError:
                if time.time() >= end:
                    return True
                time.sleep(0.01)

    def wait_for(self, pattern, timeout=10):
        deadline = time.time() + timeout
        rx = re.compile(pattern)
        while time.time() < deadline:
            open_ = self.pump()
            if rx.search(self.screen.text()):
                return self.screen.text()
            if not open_:
                break
        raise AssertionError("caller timed out waiting for %r; screen:\n%s"
                             % (pattern, self.screen.text()))

    def send(self, data):
        self.sock.sendall(data)

    def close(self):
        self.sock.close()


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


# ---------------------------------------------------------------------------------------
# Remote callers: a caller's terminal over telnet, a plain socket or a pseudo-terminal,
# with a screen that answers the door's ANSI probe as a real terminal does.

import errno
import fcntl
import resource
import select
import signal
import struct
import subprocess
import termios

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
TELNET_BINARY, TELNET_ECHO, TELNET_SGA = 0, 1, 3


class TelnetDecoder:
    """Takes telnet commands out of the server's byte stream and answers its negotiation
    as a plain client would (binary both ways, server echo, no go-ahead)."""

    def __init__(self, reply):
        self.reply = reply
        self.state = "data"
        self.verb = 0

    def feed(self, data):
        out = bytearray()
        for b in data:
            if self.state == "data":
                if b == IAC:
                    self.state = "iac"
                else:
                    out.append(b)
            elif self.state == "iac":
                if b == IAC:
                    out.append(IAC)
                    self.state = "data"
                elif b in (DO, DONT, WILL, WONT):
                    self.verb = b
                    self.state = "option"
                elif b == SB:
                    self.state = "sb"
                else:
                    self.state = "data"
            elif self.state == "option":
                self._negotiate(self.verb, b)
                self.state = "data"
            elif self.state == "sb":
                if b == IAC:
                    self.state = "sb-iac"
            elif self.state == "sb-iac":
                self.state = "data" if b == SE else "sb"
        return bytes(out)

    def _negotiate(self, verb, option):
        wanted = option in (TELNET_BINARY, TELNET_ECHO, TELNET_SGA)
        if verb == WILL:
            self.reply(bytes([IAC, DO if wanted else DONT, option]))
        elif verb == DO:
            ok = option in (TELNET_BINARY, TELNET_SGA)
            self.reply(bytes([IAC, WILL if ok else WONT, option]))


class Cp437Screen(Screen):
    """A caller's screen: the door's code page 437 bytes shown as their characters; the
    cursor position report goes back through `answer` when one is set."""

    def __init__(self, cols=80, rows=25, answer=None):
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.Stream(self.screen)
        self.answer = answer
        self.screen.write_process_input = self._report

    def _report(self, text):
        if self.answer:
            self.answer(text.encode("ascii"))

    def feed(self, data):
        self.stream.feed(data.decode("cp437"))


class LineCaller:
    """The caller's side of a line: a descriptor (a socket, a pseudo-terminal's master or a
    socketpair's end) read without blocking; every byte is kept with the time it came."""

    def __init__(self, fd, telnet=False, answer_probe=True, owner=None):
        self.fd = fd
        self.owner = owner  # keeps a socket object alive
        os.set_blocking(fd, False)
        self.telnet = TelnetDecoder(self.send) if telnet else None
        self.answer_probe = answer_probe
        self.screen = Cp437Screen(answer=self._answer)
        self.received = bytearray()
        self.first_byte_at = None
        self.probe_at = None
        self.closed = False  # the door ended the connection
        self.gone = False    # the caller hung up

    @classmethod
    def telnet_to(cls, port, timeout=10, **kw):
        deadline = time.time() + timeout
        while True:
            try:
                sock = socket.create_connection(("127.0.0.1", port), timeout=1)
                break
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.005)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return cls(sock.fileno(), telnet=True, owner=sock, **kw)

    def _answer(self, data):
        if self.answer_probe:
            self.send(data)

    def fileno(self):
        return self.fd

    def read_ready(self):
        """Takes what has arrived; False once the door has closed the line."""
        if self.gone or self.closed:
            return False
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return True
            except OSError as e:  # EIO: the pseudo-terminal's other side is closed
                if e.errno in (errno.EIO, errno.ECONNRESET, errno.EBADF):
                    self.closed = True
                    return False
                raise
            if not data:
                self.closed = True
                return False
            now = time.time()
            if self.first_byte_at is None:
                self.first_byte_at = now
            if self.telnet:
                data = self.telnet.feed(data)
            if self.probe_at is None and b"\x1b[6n" in bytes(self.received[-4:]) + data:
                self.probe_at = now
            self.received += data
            self.screen.feed(data)

    def pump(self, wait=0.05):
        end = time.time() + wait
        while True:
            left = end - time.time()
            if left <= 0:
                return self.read_ready()
            if self.gone or self.closed:
                return False
            select.select([self.fd], [], [], left)
            if not self.read_ready():
                return False

    def wait_for(self, pattern, timeout=10):
        deadline = time.time() + timeout
        rx = re.compile(pattern)
        while time.time() < deadline:
            open_ = self.pump(0.02)
            if rx.search(self.screen.text()):
                return self.screen.text()
            if not open_:
                break
        raise AssertionError("caller timed out waiting for %r; screen:\n%s"
                             % (pattern, self.screen.text()))

    def send(self, data):
        if self.gone:
            return
        if isinstance(data, str):
            data = data.encode("cp437")
        view = memoryview(data)
        while view:
            try:
                n = os.write(self.fd, view)
                view = view[n:]
            except BlockingIOError:
                select.select([], [self.fd], [], 0.1)
            except OSError:
                return

    def hang_up(self):
        if not self.gone:
            self.gone = True
            if self.owner is not None:
                self.owner.close()
            else:
                os.close(self.fd)


def set_window(fd, rows=25, cols=80):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


class DoorProcess:
    """The door as a board starts it: in a directory, with the machine's environment, an
    optional sysop terminal (a pseudo-terminal of 80 x 25 that becomes the controlling
    terminal), the caller's line on stdin/stdout when `stdio` is given (a pseudo-terminal
    of its own), descriptors handed over, and limits. The child is reaped with its
    resource use."""

    def __init__(self, program, args, cwd, env, sysop=False, stdio=False, pass_fds=(),
                 fsize_limit=None, stderr_path=None):
        self.sysop = None
        self.caller_master = None
        sysop_slave = caller_slave = None
        if sysop:
            master, sysop_slave = os.openpty()
            set_window(sysop_slave)
            self.sysop_fd = master
            os.set_blocking(master, False)
            self.sysop = Screen()
        if stdio:
            self.caller_master, caller_slave = os.openpty()
            set_window(caller_slave)
            # The door puts its line in raw mode itself; nothing here must echo first.
            attrs = termios.tcgetattr(caller_slave)
            attrs[3] &= ~termios.ECHO
            termios.tcsetattr(caller_slave, termios.TCSANOW, attrs)
        sysop_path = os.ttyname(sysop_slave) if sysop_slave is not None else None

        def prepare():
            os.setsid()
            if sysop_path:
                fd = os.open(sysop_path, os.O_RDWR)
                fcntl.ioctl(fd, termios.TIOCSCTTY, 0)
                os.close(fd)
            if fsize_limit is not None:
                # A full disk: writes beyond the limit fail with an error instead of a signal.
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (fsize_limit, fsize_limit))

        err = open(stderr_path or os.devnull, "ab")
        stdin = caller_slave if stdio else subprocess.DEVNULL
        stdout = caller_slave if stdio else subprocess.DEVNULL
        self.started = time.time()
        self.proc = subprocess.Popen([program] + list(args), cwd=cwd, env=env, stdin=stdin,
                                     stdout=stdout, stderr=err, pass_fds=tuple(pass_fds),
                                     preexec_fn=prepare, close_fds=True)
        err.close()
        self.pid = self.proc.pid
        for fd in (sysop_slave, caller_slave):
            if fd is not None:
                os.close(fd)
        self.status = None
        self.rusage = None
        self.ended_at = None
        self.peak_rss_kb = 0

    def sample_peak_rss(self):
        """The door's own peak resident memory so far (VmHWM counts from its exec; the
        child's ru_maxrss also counts the forked copy of this script before the exec)."""
        try:
            with open("/proc/%d/status" % self.pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        self.peak_rss_kb = max(self.peak_rss_kb, int(line.split()[1]))
        except OSError:
            pass
        return self.peak_rss_kb

    def catches(self, sig):
        """Whether the door has installed its handler for `sig` yet."""
        try:
            with open("/proc/%d/status" % self.pid) as f:
                for line in f:
                    if line.startswith("SigCgt:"):
                        return bool(int(line.split()[1], 16) >> (sig - 1) & 1)
        except OSError:
            pass
        return False

    def pump_sysop(self):
        if self.sysop is None:
            return
        while True:
            try:
                data = os.read(self.sysop_fd, 65536)
            except (BlockingIOError, OSError):
                return
            if not data:
                return
            self.sysop.feed(data)

    def poll(self):
        """The exit code once the door has ended (a signal's as its negative), else None."""
        if self.status is None:
            pid, status, usage = os.wait4(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status = os.waitstatus_to_exitcode(status)
                self.rusage = usage
                self.ended_at = time.time()
                self.proc.returncode = self.status
        return self.status

    def alive(self):
        return self.poll() is None

    def signal(self, sig):
        if self.alive():
            os.kill(self.pid, sig)
            return True
        return False

    def fds(self):
        return [fd for fd in (self.sysop_fd if self.sysop else None,) if fd is not None]

    def wait(self, timeout=15, callers=()):
        deadline = time.time() + timeout
        while self.alive() and time.time() < deadline:
            rl = self.fds() + [c.fd for c in callers if not (c.gone or c.closed)]
            select.select(rl, [], [], 0.01)
            self.pump_sysop()
            for c in callers:
                c.read_ready()
        self.pump_sysop()
        for c in callers:
            c.read_ready()
        return self.poll()

    def kill(self):
        if self.alive():
            os.kill(self.pid, signal.SIGKILL)
            self.wait(5)

    def close(self):
        self.kill()
        if self.sysop is not None:
            os.close(self.sysop_fd)
            self.sysop = None
        if self.caller_master is not None:
            try:
                os.close(self.caller_master)
            except OSError:
                pass
            self.caller_master = None


# The user base: 100 records of 107 bytes.
USER_RECORD = struct.Struct("<hh81shihbb6h")
USER_RECORDS = 100


def pack_user(recnum, used, name, times=0, score=0, date=(2026, 12, 21), positions=(0,) * 6):
    year, mon, day = date
    raw = name.encode("cp437")[:80]
    return USER_RECORD.pack(recnum, used, raw + b"\0" * (81 - len(raw)), times, score, year,
                            day, mon, *positions)


def free_user(recnum, date):
    return pack_user(recnum, 0, "ZQN v2.13", 0, -100000, date)


def unpack_user(raw):
    recnum, used, name, times, score, year, day, mon, *positions = USER_RECORD.unpack(raw)
    return dict(recnum=recnum, used=used, name=name.split(b"\0")[0].decode("cp437"),
                times=times, score=score, date=(year, mon, day), positions=tuple(positions))


def write_door_sys(directory, name, com="COM1:", rate=38400, minutes=60, alias=None):
    """A GAP "DOOR.SYS" of 52 lines for a caller on `com` at `rate`."""
    lines = [com, str(rate), "8", "1", str(rate), "Y", "N", "Y", "Y", name, "Springfield, ST",
             "555-555-0100", "555-555-0101", "PASSWORD", "100", "12", "12/20/26", str(minutes * 60),
             str(minutes), "GR", "23", "N", "1,2,3", "1", "12/31/99", "7", "Z", "0", "0", "0",
             "9999", "01/01/80", "C:\\BBS", "C:\\BBS\\GEN", "Demo Sysop", alias or name, "00:00",
             "Y", "N", "Y", "7", "0", "12/20/26", "10:00", "09:00", "9999", "0", "0", "0",
             "", "5", "3"]
    with open(os.path.join(directory, "DOOR.SYS"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp437"))
