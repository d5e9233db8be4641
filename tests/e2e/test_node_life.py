"""A node that a sysop installs and leaves, seen from outside: what the board ran stays as it
ran it, and a directory the door cannot write is a start-up error that says which file and
why, in the log and on standard error."""
import os
import pwd
import re
import subprocess
import unittest

from zqnharness import layout, places
from zqnharness.door import Door
from zqnharness.dropfiles import write_door_sys
from zqnharness.environment import door_environment
from zqnharness.gamedir import game_directory
from zqnharness.gamefiles import FLAG

STAMP = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d zqn21\[\d+\]: "


def as_another_user():
    """(uid, gid) of a user the door may run as who cannot write a directory of root's, when
    this runs as root; None otherwise (a directory of mode 0555 then stands for it)."""
    if os.geteuid() != 0:
        return None
    for name in ("games", "nobody"):
        try:
            entry = pwd.getpwnam(name)
            return entry.pw_uid, entry.pw_gid
        except KeyError:
            pass
    return None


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



class AnUnwritableDirectory(unittest.TestCase):
    """A sysop's node: the game's directory belongs to another user than the one the door
    runs as. Every caller used to be cut off at once with exit code 0 and nothing in the log."""

    def test_the_start_fails_loudly(self):
        d = game_directory(cleanup=self.addCleanup)
        write_door_sys(d, "Turned Away")
        logs = game_directory(with_demo=False, cleanup=self.addCleanup)
        user = as_another_user()
        os.chmod(d, 0o755 if user else 0o555)
        self.addCleanup(os.chmod, d, 0o755)
        if user:
            os.chmod(logs, 0o777)
        for log in (os.path.join(logs, "node%n.log"), None):  # a log elsewhere, and the default
            with self.subTest(log=log):
                env = door_environment(ZQN_CONSOLE="none", ZQN_COM1="stdio", ZQN_LOG=log)
                run = subprocess.run(
                    [places.PROGRAM, "door.cfg"], cwd=d, env=env, stdin=subprocess.DEVNULL,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30,
                    user=user[0] if user else None, group=user[1] if user else None)
                self.assertEqual(run.returncode, 1)
                self.assertEqual(run.stdout, b"")
                err = run.stderr.decode()
                why = "zqn21: start-up error: inuse.flg cannot be made in %s: Permission denied\n" % d
                self.assertIn(why, err)
                if log:
                    text = open(os.path.join(logs, "node0.log"), encoding="utf-8").read()
                else:  # the log in the directory cannot be made either: standard error has it
                    text = err
                self.assertRegex(text, STAMP + re.escape("*** File Write Error ***") + "\n")
                self.assertRegex(text, STAMP + re.escape(why[len("zqn21: "):]))
                self.assertRegex(text, STAMP + "session .* end=startup-error error=flag-unwritable ")
                self.assertNotIn(FLAG, os.listdir(d))



class MissingGameFiles(unittest.TestCase):
    def test_the_log_names_them_at_the_start(self):
        # The session goes on as it always did; the sysop reads at once what is missing.
        d = game_directory(cleanup=self.addCleanup)
        os.unlink(os.path.join(d, "question.dat"))
        os.unlink(os.path.join(d, "2.ans"))
        write_door_sys(d, "Early Caller")
        log = os.path.join(d, "zqn21.log")
        door = Door(d, transport="telnet", settings={"ZQN_LOG": log})
        self.addCleanup(door.close)
        door.caller_shows(layout.PRESS_ENTER)
        text = open(log, encoding="utf-8").read()
        self.assertRegex(text, STAMP + re.escape(
            "2.ans is missing in %s: a caller who has played all of today's games sees no screen "
            "that says so" % d) + "\n")
        self.assertRegex(text, STAMP + re.escape(
            "question.dat is missing in %s: no question file can be extracted, so every category "
            "a caller picks ends the turn without a question" % d) + "\n")
        self.assertNotIn("1.ans is missing", text)


if __name__ == "__main__":
    unittest.main()
