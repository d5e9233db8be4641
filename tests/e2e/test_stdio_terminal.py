"""A board that runs the door on the caller's own terminal: standard input and output are the
caller's line and the controlling terminal is that same terminal. The sysop's screen must not be
drawn there; the caller sees only the door's output."""
import os
import time
import unittest

import pexpect

from zqnterm import PROGRAM, VIRTUAL_START, Screen, scratch_dir, write_door_sys


class CallerTerminalIsTheControllingTerminal(unittest.TestCase):
    def test_no_sysop_screen_on_the_callers_terminal(self):
        d = scratch_dir()
        write_door_sys(d, "Stdio Caller")
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", ZQN_COM1="stdio",
                   ZQN_CLOCK="virtual:" + VIRTUAL_START, ZQN_LOG=os.path.join(d, "console.log"))
        env.pop("ZQN_CONSOLE", None)
        child = pexpect.spawn(PROGRAM, ["door.cfg"], cwd=d, env=env, dimensions=(25, 80))
        received = bytearray()
        screen = Screen()

        def pump_until(pred, timeout=10):
            deadline = time.time() + timeout
            while time.time() < deadline:
                try:
                    data = child.read_nonblocking(65536, timeout=0.05)
                    received.extend(data)
                    screen.feed(data.decode("cp437").encode("utf-8"))
                except (pexpect.TIMEOUT, pexpect.EOF):
                    pass
                if pred():
                    return
            self.fail("timed out; caller saw:\n" + screen.text())

        pump_until(lambda: b"\x1b[6n" in received)
        child.send("\x1b[24;80R")
        pump_until(lambda: "Press [Enter] to Continue:" in screen.text())
        self.assertNotIn(b"\x1b[?1049h", received)   # no full-screen terminal set-up
        self.assertNotIn("Time Left", screen.text())  # the sysop's status bar is not sent
        child.send("\r")
        pump_until(lambda: "S C O R E" in screen.text())
        child.send("q")
        pump_until(lambda: "T o p" in screen.text())
        child.send("\r")
        child.expect(pexpect.EOF, timeout=15)
        child.close()
        self.assertEqual(child.exitstatus, 0)
        self.assertNotIn("Time Left", screen.text())


if __name__ == "__main__":
    unittest.main()
