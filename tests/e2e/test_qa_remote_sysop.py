"""The sysop's chat and shell while a telnet caller plays, as both of them see it: the
caller's terminal is of the VT100 family (a form feed moves a line down, ESC [2J leaves the
cursor where it was)."""
import os
import re
import select
import shutil
import time
import unittest

from zqnterm import (DoorProcess, LineCaller, free_port, scratch_dir, write_door_sys, PROGRAM,
                     VIRTUAL_START)

F10, ALT_D, ESC = b"\x1b[21~", b"\x1bd", b"\x1b"


class Call:
    def __init__(self, clock="virtual:" + VIRTUAL_START):
        self.dir = scratch_dir()
        write_door_sys(self.dir, "Chat Caller")
        port = free_port()
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   ZQN_CONSOLE="tty", ZQN_CLOCK=clock,
                   ZQN_COM1="telnet:%d" % port, SHELL="/bin/sh")
        env.pop("ZQN_FOSSIL", None)
        self.door = DoorProcess(PROGRAM, ["door.cfg"], self.dir, env, sysop=True)
        self.caller = LineCaller.telnet_to(port)

    def wait(self, predicate, what, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            select.select([self.caller.fd] + self.door.fds(), [], [], 0.02)
            self.door.pump_sysop()
            self.caller.read_ready()
            if predicate():
                return
        raise AssertionError("timed out waiting for %s; caller:\n%s\nsysop:\n%s"
                             % (what, self.caller.screen.text(), self.door.sysop.text()))

    def caller_shows(self, pattern):
        self.wait(lambda: re.search(pattern, self.caller.screen.text()), repr(pattern))

    def sysop_shows(self, pattern):
        self.wait(lambda: re.search(pattern, self.door.sysop.text()), "sysop: %r" % pattern)

    def sysop_types(self, data):
        os.write(self.door.sysop_fd, data)

    def rows(self):
        return [self.caller.screen.row(r).rstrip() for r in range(1, 24)]

    def at_menu(self):
        self.caller_shows(r"Press \[Enter\] to Continue:")
        self.caller.send("\r")
        self.caller_shows(r"S C O R E")
        self.wait(lambda: "Spin" in self.door.sysop.row(11), "the sysop's menu")

    def close(self):
        self.caller.hang_up()
        self.door.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class SysopWithACaller(unittest.TestCase):
    def start(self, **kw):
        self.call = Call(**kw)
        self.addCleanup(self.call.close)
        return self.call

    def test_chat_clears_the_callers_screen_and_gives_it_back(self):
        c = self.start()
        c.at_menu()
        before = c.rows()
        c.sysop_types(F10)
        c.caller_shows(r"\[ Chat Mode \]")
        c.sysop_types(b"hello caller")
        c.caller_shows(r"hello caller")
        # Only the chat is on the caller's screen: the game's screen was cleared.
        self.assertEqual(c.rows()[0], "hello caller")
        self.assertEqual([r for r in c.rows()[1:10] if r], [])
        c.sysop_types(ESC)
        c.wait(lambda: c.rows() == before, "the caller's screen as it was")

    def test_shell_tells_both_sides_and_the_game_goes_on(self):
        # The real clock: the caller's line sends its output when the door waits, and the
        # door does not wait while the shell runs.
        c = self.start(clock="real")
        c.at_menu()
        before = c.rows()
        c.sysop_types(ALT_D)
        c.caller_shows(r"Your sysop has dropped to DOS\.\.\.\.\.")
        c.sysop_shows(r"Type EXIT to return to the door\.\.\.\.\.")
        c.sysop_types(b"exit\r")
        c.wait(lambda: c.rows() == before, "the caller's screen as it was")
        c.sysop_shows(r"Spin +Instructions +Quit")
        c.caller.send("q")
        c.caller_shows(r"T o p")
        # The top ten's title art stands on rows 1 to 3 although ESC [2J did not home the
        # caller's cursor.
        c.caller_shows(r"^ {17}\u2550{4}\u2557")
        c.caller.send("\r")
        self.assertEqual(c.door.wait(15, [c.caller]), 0)


if __name__ == "__main__":
    unittest.main()
