"""A board that runs the door on the caller's own terminal: standard input and output are the
caller's line and the controlling terminal is that same terminal. The sysop's screen must not be
drawn there; the caller sees only the door's output."""
import os
import unittest

from zqnharness import layout, places
from zqnharness.dropfiles import write_door_sys
from zqnharness.environment import door_environment
from zqnharness.gamedir import game_directory
from zqnharness.process import Process
from zqnharness.terminals import PROBE, LineCaller, open_pty


class CallerTerminalIsTheControllingTerminal(unittest.TestCase):
    def test_no_sysop_screen_on_the_callers_terminal(self):
        d = game_directory(cleanup=self.addCleanup)
        write_door_sys(d, "Stdio Caller")
        # The console left at its default: the controlling terminal.
        env = door_environment(ZQN_COM1="stdio", ZQN_LOG=os.path.join(d, "console.log"),
                               LC_ALL=None)
        master, slave = open_pty()
        door = Process([places.PROGRAM, "door.cfg"], d, env, stdin=slave, stdout=slave,
                       stderr=slave, controlling=slave)
        os.close(slave)
        self.addCleanup(door.kill)
        caller = LineCaller(master, answer_probe=False)
        self.addCleanup(caller.hang_up)

        caller.wait_until(lambda: PROBE in caller.received, "the ANSI probe")
        caller.send("\x1b[24;80R")
        caller.wait_for(layout.PRESS_ENTER)
        self.assertNotIn(b"\x1b[?1049h", caller.received)   # no full-screen terminal set-up
        self.assertNotIn("Time Left", caller.screen.text())  # the sysop's status bar is not sent
        caller.send("\r")
        caller.wait_for(layout.MENU)
        caller.send("q")
        caller.wait_for(layout.TOP_TEN)
        caller.send("\r")
        self.assertEqual(door.wait(15, [caller]), 0)
        self.assertNotIn("Time Left", caller.screen.text())


if __name__ == "__main__":
    unittest.main()
