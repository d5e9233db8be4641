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
