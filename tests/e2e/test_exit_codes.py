"""The exit codes as the README's table lists them, case by case through the built program:
each case names the row of the table it belongs to, and its exit code must be that row's.
(An internal error's code, 1, is pinned by the run time's own test: the built program has no
fault to show on demand.)"""
import fcntl
import os
import re
import signal
import subprocess
import unittest

from zqnharness import layout, places
from zqnharness.door import Door
from zqnharness.dropfiles import write_door_sys
from zqnharness.environment import door_environment
from zqnharness.gamedir import game_directory
from zqnharness.gamefiles import FLAG


def readme_table():
    """{row's text: code} of the README's table of exit codes."""
    with open(os.path.join(places.ROOT, "README.md"), encoding="utf-8") as f:
        text = f.read()
    rows = re.findall(r"^\| (\d+) \| (.+) \|$", text, re.MULTILINE)
    return [(text, int(code)) for code, text in rows]


class ExitCodes(unittest.TestCase):
    table = readme_table()

    def row(self, phrase):
        """The code of the one row of the table whose text begins with `phrase`."""
        found = [code for text, code in self.table if text.startswith(phrase)]
        self.assertEqual(len(found), 1, (phrase, self.table))
        return found[0]

    def directory(self):
        d = game_directory(cleanup=self.addCleanup)
        write_door_sys(d, "Exit Caller")
        return d

    def run_door(self, d, *args, **settings):
        env = door_environment(ZQN_CONSOLE="none", **settings)
        return subprocess.run([places.PROGRAM] + list(args), cwd=d, env=env, capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=60).returncode

    def caller(self, d, **kw):
        door = Door(d, transport="telnet", settings={"ZQN_LOG": os.path.join(d, "log")}, **kw)
        self.addCleanup(door.close)
        return door

    @staticmethod
    def quit_at_once(door):
        """The caller goes through the title to the menu, quits, and leaves the top ten."""
        door.caller_shows(layout.PRESS_ENTER)
        door.caller.send("\r")
        door.caller_shows(layout.MENU)
        door.caller.send("q")
        door.caller_shows(layout.TOP_TEN)
        door.caller_shows(layout.PRESS_ENTER)
        door.caller.send("\r")

    def test_a_session_that_ended(self):
        code = self.row("a session that ended")
        door = self.caller(self.directory())
        self.quit_at_once(door)
        self.assertEqual(door.end(), code)
        hung_up = self.caller(self.directory())
        hung_up.caller_shows(layout.PRESS_ENTER)
        hung_up.signal(signal.SIGTERM)  # the board's hang-up
        self.assertEqual(hung_up.end(), code)

    def test_a_sysop_command_that_finished(self):
        code = self.row("a sysop command that finished")
        d = self.directory()
        self.assertEqual(self.run_door(d, "SCORES"), code)  # its usage text
        self.assertEqual(self.run_door(d, "SCORES", "bulletin.ans"), code)
        self.assertEqual(self.run_door(d, "--help"), code)
        self.assertEqual(self.run_door(d, "--version"), code)

    def test_the_check(self):
        d = self.directory()
        self.assertEqual(self.run_door(d, "--check"), self.row("`--check`, when a caller could play"))
        os.unlink(os.path.join(d, "zqn.ctl"))
        self.assertEqual(self.run_door(d, "--check"), self.row("`--check`, when a caller could not play"))

    def test_a_start_up_error(self):
        code = self.row("a start-up error")
        d = self.directory()
        self.assertEqual(self.run_door(d, "missing.cfg"), code)
        self.assertEqual(self.run_door(d, "door.cfg", ZQN_COM1="serial:/dev/zero"), code)
        self.assertEqual(self.run_door(d, "door.cfg", ZQN_LOG="/nonexistent/zqn21.log"), code)
        os.unlink(os.path.join(d, "zqn.ctl"))
        self.assertEqual(self.run_door(d, "door.cfg", "LOCAL"), code)

    def test_a_sysop_command_that_did_not_finish(self):
        code = self.row("a sysop command that did not finish")
        d = self.directory()
        self.assertEqual(self.run_door(d, "CONFIG"), code)  # nobody to answer
        self.assertEqual(self.run_door(d, "RESET"), code)

    def test_a_command_line_the_door_does_not_understand(self):
        self.assertEqual(self.run_door(self.directory(), "--bogus"),
                         self.row("a command line the door does not understand"))

    def test_the_in_use_screen(self):
        d = self.directory()
        holder = open(os.path.join(d, FLAG), "w")
        self.addCleanup(holder.close)
        holder.write("Zarquin is in use.")
        holder.flush()
        fcntl.flock(holder, fcntl.LOCK_EX)  # a live run's
        door = self.caller(d)
        door.caller_shows(layout.IN_USE)
        door.caller_shows(layout.PRESS_ENTER)
        door.caller.send("\r")
        self.assertEqual(door.end(), self.row("the in-use screen"))

    def test_a_session_whose_user_base_could_not_be_written(self):
        door = self.caller(self.directory(), fsize_limit=8000)  # room for all but the user base
        self.quit_at_once(door)
        self.assertEqual(door.end(), self.row("a session whose user base could not be written"))

    def test_every_row_has_a_case(self):
        phrases = ["a session that ended", "a sysop command that finished", "`--check`, when a caller could play",
                   "a start-up error", "a sysop command that did not finish", "an internal error",
                   "`--check`, when a caller could not play", "a command line the door does not understand",
                   "the in-use screen", "a session whose user base could not be written"]
        self.assertEqual(len(self.table), len(phrases))
        for text, _ in self.table:
            self.assertTrue(any(text.startswith(p) for p in phrases), text)


if __name__ == "__main__":
    unittest.main()
