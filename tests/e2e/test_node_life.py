"""A node that a sysop installs and leaves, seen from outside: what the board ran stays as it
ran it."""
import os
import unittest

from zqnharness import layout
from zqnharness.door import Door
from zqnharness.gamedir import game_directory


class TheBoardsCommandLine(unittest.TestCase):
    def test_ps_shows_the_arguments_as_the_board_gave_them(self):
        # The kit upper-cases its arguments for its own use; the process's command line,
        # which ps and pgrep -f read, stays as it was.
        d = game_directory(cleanup=self.addCleanup)
        door = Door(d, ["door.cfg", "local"], sysop=True)
        self.addCleanup(door.close)
        door.sysop_shows(layout.NAME_PROMPT)
        with open("/proc/%d/cmdline" % door.pid, "rb") as f:
            self.assertEqual(f.read().split(b"\0")[1:3], [b"door.cfg", b"local"])


if __name__ == "__main__":
    unittest.main()
