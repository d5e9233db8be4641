"""Today's callers at the built door: a caller whose client sends DEL for Backspace and escape
sequences for the arrow keys gets a right answer scored right, and a key typed before the
terminal check (while the board starts the door, or on connecting) is never taken for the
check's answer. On the telnet server, on standard streams from a pseudo-terminal and on a
handed-over socket; through the UART and through the FOSSIL driver."""
import os
import re
import select
import shutil
import socket
import time
import unittest

from zqnterm import (DoorProcess, LineCaller, free_port, read_questions, scratch_dir,
                     unpack_user, write_door_sys, PROGRAM, VIRTUAL_START)

CATEGORY_CELLS = {1: (12, 34), 2: (12, 62), 3: (13, 34), 4: (13, 62), 5: (14, 34), 6: (14, 62)}
KEYS = {1: "p", 2: "f", 3: "s", 4: "c", 5: "n", 6: "g"}


class Call:
    """The door with a sysop terminal and one caller on COM1; `early` is what the caller
    types before the door has looked at the line."""

    def __init__(self, transport, fossil=False, early=b""):
        self.dir = scratch_dir()
        write_door_sys(self.dir, "Keen Caller")
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   ZQN_CONSOLE="tty", ZQN_CLOCK="virtual:" + VIRTUAL_START,
                   ZQN_LOG=os.path.join(self.dir, "console.log"))
        env.pop("ZQN_FOSSIL", None)
        if fossil:
            env["ZQN_FOSSIL"] = "1"
        pass_fds = ()
        if transport == "telnet":
            port = free_port()
            env["ZQN_COM1"] = "telnet:%d" % port
        elif transport == "stdio":
            env["ZQN_COM1"] = "stdio"
        else:
            ours, theirs = socket.socketpair()
            ours.sendall(early)  # typed while the board starts the door
            env["ZQN_COM1"] = "fd:%d" % theirs.fileno()
            pass_fds = (theirs.fileno(),)
        self.door = DoorProcess(PROGRAM, ["door.cfg"], self.dir, env, sysop=True,
                                stdio=transport == "stdio", pass_fds=pass_fds)
        if transport == "telnet":
            deadline = time.time() + 10
            while True:
                try:
                    sock = socket.create_connection(("127.0.0.1", port), timeout=1)
                    break
                except OSError:
                    if time.time() > deadline:
                        raise
                    time.sleep(0.005)
            sock.sendall(early)  # on connecting, before anything has come
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            self.caller = LineCaller(sock.fileno(), telnet=True, owner=sock)
        elif transport == "stdio":
            self.caller = LineCaller(self.door.caller_master)
            self.door.caller_master = None
            self.caller.send(early)  # while the door starts
        else:
            theirs.close()
            self.caller = LineCaller(ours.fileno(), owner=ours)

    def pump(self, wait=0.02):
        select.select([self.caller.fd] + self.door.fds(), [], [], wait)
        self.door.pump_sysop()
        self.caller.read_ready()

    def wait_until(self, predicate, what, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            self.pump()
            if predicate():
                return
        raise AssertionError("timed out waiting for %s; caller's screen:\n%s"
                             % (what, self.caller.screen.text()))

    def wait_text(self, pattern, timeout=10):
        rx = re.compile(pattern)
        self.wait_until(lambda: rx.search(self.caller.screen.text()), repr(pattern), timeout)

    def offered(self):
        values = {}
        for cat, (row, col) in CATEGORY_CELLS.items():
            text = self.caller.screen.row(row)[col - 1:col + 2]
            if text.strip() in ("50", "100", "200"):
                values[cat] = int(text)
        return values

    def close(self):
        self.caller.hang_up()
        self.door.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class CallerKeys(unittest.TestCase):
    def start(self, transport, fossil=False, early=b""):
        c = Call(transport, fossil, early)
        self.addCleanup(c.close)
        c.wait_text(r"Press \[Enter\] to Continue:")
        c.caller.send("\r")
        c.wait_text(r"S C O R E")
        return c

    def turn(self, c):
        """Spins and picks the first lit category; its value and its first question's answer."""
        c.caller.send("s")
        # The board's values stand where the cursor moves put them: only with ANSI.
        c.wait_until(c.offered, "the lit categories (a session with ANSI)")
        values = c.offered()
        cat = sorted(values)[0]
        c.caller.send(KEYS[cat])
        c.wait_until(lambda: set("*#") & set(c.caller.screen.row(21)), "the answer mask")
        return cat, values[cat], read_questions(cat)[0][1]

    def test_del_and_arrow_keys_at_the_answer_prompt(self):
        for transport in ("telnet", "stdio"):
            with self.subTest(transport=transport):
                c = self.start(transport)
                cat, value, answer = self.turn(c)
                # A slip put right with DEL, and the arrow keys pressed on the way.
                typed = (answer[:-1] + "x\x7f" + "\x1b[D\x1b[C" + answer[-1] + "\x1bOA").encode("ascii")
                c.caller.send(typed + b"\r")
                c.wait_text(r"Keep this answer \(Y/N\)\?")
                self.assertNotIn("[D", c.caller.screen.text())
                c.caller.send(b"y")
                c.wait_until(lambda: c.caller.screen.row(9)[34:44].strip() == str(value),
                             "the score for a right answer")
                c.caller.send(b"q")
                c.wait_text(r"T o p")
                c.wait_text(r"Press \[Enter\] to Continue:")
                c.caller.send(b"\r")
                self.assertEqual(c.door.wait(15, [c.caller]), 0)
                with open(os.path.join(c.dir, "userbase.dat"), "rb") as f:
                    rec = unpack_user(f.read()[:107])
                self.assertEqual((rec["name"], rec["score"]), ("Keen Caller", value))

    def test_a_key_typed_before_the_terminal_check_is_not_its_answer(self):
        for transport in ("socket", "stdio", "telnet"):
            for fossil in (False, True):
                with self.subTest(transport=transport, fossil=fossil):
                    c = self.start(transport, fossil, early=b"k")
                    self.assertIsNotNone(c.caller.probe_at)
                    self.turn(c)  # the cursor moves work: the check found ANSI
                    self.assertNotIn("24;80R", c.caller.screen.text())


if __name__ == "__main__":
    unittest.main()
