"""A caller plays a whole game over the caller's line: the built-in telnet server on
loopback, standard input and output on a pseudo-terminal, and a socket the board hands
over; through the UART and through the FOSSIL driver. The caller's terminal answers the
ANSI probe; the sysop's screen mirrors the caller's, the status bar aside."""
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


class RemoteSession:
    """The door with a sysop terminal and one caller on the configured line."""

    def __init__(self, transport, fossil=False):
        self.dir = scratch_dir()
        write_door_sys(self.dir, "Remote Caller")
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
            env["ZQN_COM1"] = "fd:%d" % theirs.fileno()
            pass_fds = (theirs.fileno(),)
        self.door = DoorProcess(PROGRAM, ["door.cfg"], self.dir, env, sysop=True,
                                stdio=transport == "stdio", pass_fds=pass_fds)
        if transport == "telnet":
            self.caller = LineCaller.telnet_to(port)
        elif transport == "stdio":
            self.caller = LineCaller(self.door.caller_master)
            self.door.caller_master = None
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
        raise AssertionError("timed out waiting for %s; caller's screen:\n%s\nsysop's screen:"
                             "\n%s" % (what, self.caller.screen.text(),
                                       self.door.sysop.text()))

    def wait_text(self, pattern, timeout=10):
        rx = re.compile(pattern)
        self.wait_until(lambda: rx.search(self.caller.screen.text()), repr(pattern), timeout)

    def mirrored(self):
        """The door's area of both screens holds the same text."""
        sysop, caller = self.door.sysop, self.caller.screen
        return all(sysop.row(r).rstrip() == caller.row(r).rstrip() for r in range(1, 24))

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


class RemoteGame(unittest.TestCase):
    def play(self, transport, fossil=False):
        s = RemoteSession(transport, fossil)
        self.addCleanup(s.close)
        s.wait_text(r"Spin the reels, pick a category")
        s.wait_text(r"Press \[Enter\] to Continue:")
        self.assertIsNotNone(s.caller.probe_at)
        # The status bar is the sysop's alone.
        s.wait_until(lambda: "Remote Caller" in s.door.sysop.row(24), "the status bar")
        self.assertNotIn("Remote Caller", s.caller.screen.text())
        s.wait_until(s.mirrored, "the sysop's screen to mirror the title")
        s.caller.send("\r")
        s.wait_text(r"S C O R E")

        s.caller.send("s")
        s.wait_until(s.offered, "the lit categories")
        values = s.offered()
        cat = sorted(values)[0]
        s.caller.send(KEYS[cat])
        s.wait_until(lambda: "*" in s.caller.screen.row(21), "the answer mask")
        s.wait_until(s.mirrored, "the sysop's screen to mirror the question")
        question, answer = read_questions(cat)[0]
        shown = " ".join(" ".join(s.caller.screen.row(r)[3:75] for r in range(17, 21)).split())
        self.assertTrue(question.startswith(shown[:30]), (shown, question))
        s.caller.send(answer + "\r")
        s.wait_text(r"Keep this answer \(Y/N\)\?")
        s.caller.send("y")
        s.wait_until(lambda: s.caller.screen.row(9)[34:44].strip() == str(values[cat]),
                     "the new score")
        s.wait_until(s.mirrored, "the sysop's screen to mirror the score")

        s.caller.send("q")
        s.wait_text(r"T o p")
        s.wait_text(r"Remote Caller")
        s.wait_text(r"Press \[Enter\] to Continue:")
        s.caller.send("\r")
        self.assertEqual(s.door.wait(15, [s.caller]), 0)

        names = set(os.listdir(s.dir))
        self.assertFalse({"data%d.dat" % n for n in range(1, 7)} & names)
        self.assertNotIn("inuse.flg", names)
        with open(os.path.join(s.dir, "userbase.dat"), "rb") as f:
            base = f.read()
        self.assertEqual(len(base), 10700)
        rec = unpack_user(base[:107])
        self.assertEqual((rec["used"], rec["name"], rec["score"], rec["times"]),
                         (1, "Remote Caller", values[cat], 1))
        self.assertEqual(rec["positions"][cat - 1], 1)

    def test_telnet_caller(self):
        self.play("telnet")

    def test_stdio_caller_on_a_pseudo_terminal(self):
        self.play("stdio")

    def test_caller_on_a_handed_over_socket(self):
        self.play("socket")

    def test_caller_through_the_fossil_driver(self):
        self.play("telnet", fossil=True)


if __name__ == "__main__":
    unittest.main()
