"""zqn21 --check as a sysop runs it in the game's directory: on a good directory every line
is ok and the exit code is 0; on each broken one (a table) the line that names the problem
says what to do, and the exit code is 0 only when a caller could still play. The check
touches nothing: the directory is the same, file for file and byte for byte, afterwards."""
import fcntl
import os
import socket
import subprocess
import unittest
import zipfile

from zqnharness import places
from zqnharness.environment import door_environment
from zqnharness.gamedir import game_directory, write_control
from zqnharness.gamefiles import FLAG, snapshot
from zqnharness.process import Process

HOST = socket.gethostname()


def no_question_file_3(d):
    path = os.path.join(d, "question.dat")
    with zipfile.ZipFile(path) as z:
        members = {n: z.read(n) for n in z.namelist() if n.lower() != "data3.dat"}
    with zipfile.ZipFile(path, "w") as z:
        for name, data in members.items():
            z.writestr(name, data)


def write(name, text):
    def prepare(d):
        with open(os.path.join(d, name), "w") as f:
            f.write(text)
    return prepare


def remove(name):
    return lambda d: os.unlink(os.path.join(d, name))


# (what, how the directory is broken, extra settings, exit code, a line of the check's)
CASES = [
    ("no archive", remove("question.dat"), {}, 1, "error    question.dat is missing: every category"),
    ("not an archive", write("question.dat", "not a zip"), {}, 1,
     "error    question.dat is no question archive the door can read"),
    ("a category short", no_question_file_3, {}, 0,
     "warning  question.dat holds no data3.dat: a caller who picks Sci and Tech gets no question"),
    ("no title", remove("1.ans"), {}, 0, "warning  1.ans is missing: callers see no title screen"),
    ("not set up", remove("zqn.ctl"), {}, 1, "error    zqn.ctl is missing: a caller is told that the game is not set up"),
    ("no plays a day", lambda d: write_control(d, "Sam", "Board", 3, 0), {}, 1,
     "error    zqn.ctl gives no plays a day (line 4 is \"0\"): every caller goes straight to the top ten"),
    ("half a control file", write("zqn.ctl", "Sam\r\nBoard\r\n"), {}, 1, "error    zqn.ctl has 2 of its four lines"),
    ("a linked user base", lambda d: os.symlink("/elsewhere/userbase.dat", os.path.join(d, "userbase.dat")), {}, 1,
     "error    userbase.dat is a symbolic link"),
    ("a flag left behind", write(FLAG, "Zarquin is in use.\r\nprocess 999999999\r\nhost %s\r\n"
                                       "since 2026-12-21 09:00:00\r\n" % HOST), {}, 0,
     "ok       inuse.flg was left by process 999999999, which is gone: the next start takes it over"),
    ("a flag of nobody's", write(FLAG, "Zarquin is in use."), {}, 1,
     "error    inuse.flg stands and nobody holds it"),
    ("a serial line that is none", None, {"ZQN_COM1": "serial:/dev/zero"}, 1,
     "error    ZQN_COM1: \"/dev/zero\" is not a terminal device"),
    ("a log nowhere", None, {"ZQN_LOG": "/nonexistent/zqn21.log"}, 1, "error    ZQN_LOG: \"/nonexistent/zqn21.log\""),
    ("a misspelt setting", None, {"ZQN_CONSOL": "none"}, 0,
     "warning  ZQN_CONSOL is not a setting of the door's machine (ignored); did you mean ZQN_CONSOLE?"),
    ("the board's descriptor", None, {"ZQN_COM1": "fd:7,telnet"}, 0,
     "ok       ZQN_COM1=fd:7,telnet: the board's descriptor, which only its start can tell"),
]


class Check(unittest.TestCase):
    def check(self, d, settings=None, user=None):
        run = subprocess.run([places.PROGRAM, "--check"], cwd=d, capture_output=True, text=True, timeout=30,
                             stdin=subprocess.DEVNULL, env=door_environment(ZQN_CLOCK=None, **(settings or {})),
                             user=user)
        return run.returncode, run.stdout

    def test_a_good_directory(self):
        d = game_directory(cleanup=self.addCleanup)
        before = snapshot(d)
        code, out = self.check(d)
        self.assertEqual(code, 0, out)
        lines = out.splitlines()
        self.assertTrue(lines[0].startswith("zqn21 --check in %s, as " % d), lines[0])
        self.assertEqual(lines[-1], "A caller could play here.")
        for line in lines[1:-1]:
            self.assertTrue(line.startswith("ok "), line)
        self.assertEqual(snapshot(d), before)
        self.assertEqual(sorted(os.listdir(d)), sorted(before))

    def test_each_broken_directory(self):
        for what, breaks, settings, code, line in CASES:
            with self.subTest(what):
                d = game_directory(cleanup=self.addCleanup)
                if breaks:
                    breaks(d)
                before = snapshot(d)
                got, out = self.check(d, settings)
                self.assertIn(line, out)
                self.assertEqual(got, code, out)
                self.assertEqual(out.splitlines()[-1],
                                 "A caller could play here." if code == 0 else
                                 "A caller could not play here: 1 problem to mend.")
                self.assertEqual(snapshot(d), before, "the check touched nothing")

    def test_a_flag_a_live_run_holds(self):
        d = game_directory(cleanup=self.addCleanup)
        holder = Process(["sleep", "30"], d, door_environment())
        self.addCleanup(holder.kill)
        with open(os.path.join(d, FLAG), "w") as f:
            f.write("Zarquin is in use.\r\nprocess %d\r\nhost %s\r\nsince 2026-12-21 09:00:00\r\nnode 2\r\n"
                    % (holder.pid, HOST))
        held = open(os.path.join(d, FLAG))
        self.addCleanup(held.close)
        fcntl.flock(held, fcntl.LOCK_EX)
        code, out = self.check(d)
        self.assertEqual(code, 0, out)
        self.assertIn("ok       inuse.flg: the game is in use, held by node 2, process %d" % holder.pid, out)

    @unittest.skipUnless(os.geteuid() == 0, "needs another user than the directory's")
    def test_a_directory_of_another_users(self):
        d = game_directory(cleanup=self.addCleanup)
        os.chmod(d, 0o755)
        code, out = self.check(d, user="games")
        self.assertEqual(code, 1, out)
        self.assertIn("error    the directory cannot be written by games (root:root, mode 0755): no start can make "
                      "inuse.flg", out)


if __name__ == "__main__":
    unittest.main()
