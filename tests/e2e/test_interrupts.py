"""Ways out of the program that pass by its usual end: the sysop's Ctrl-C and Ctrl-\\ at a
command's prompt on the shell's terminal, SIGINT or SIGQUIT sent to a session, and the
board's SIGTERM while the sysop is in the shell. Each ends the program through its normal
exit: the in-use flag goes, nothing half-answered is written (the command ends with exit
code 1, as it did not finish), and a session's clean-up runs."""
import os
import signal
import stat
import unittest

from zqnharness import layout
from zqnharness.door import Door
from zqnharness.dropfiles import write_door_sys
from zqnharness.gamedir import control_file, game_directory, read_control_file, write_control
from zqnharness.gamefiles import FLAG

CONTROL = ("Old Sysop", "Old Board", 4, 2)


class AtACommandsPrompt(unittest.TestCase):
    def setUp(self):
        self.dir = game_directory(with_demo=False, cleanup=self.addCleanup)
        write_control(self.dir, *CONTROL)

    def sysop_runs(self, command):
        door = Door(self.dir, [command], sysop=True, from_shell=True)
        self.addCleanup(door.close)
        return door

    def interrupt(self, command, prompt, key):
        door = self.sysop_runs(command)
        door.sysop_shows(prompt)
        self.assertTrue(os.path.exists(os.path.join(self.dir, FLAG)))
        door.sysop.send(key)
        self.assertEqual(door.end(), 1)
        self.assertFalse(os.path.exists(os.path.join(self.dir, FLAG)))
        return door

    def assert_control_unchanged(self):
        self.assertEqual(read_control_file(self.dir), control_file(*CONTROL))

    def test_ctrl_c_while_config_asks_the_first_name(self):
        self.interrupt("CONFIG", r"Enter the SYSOP's name:", "\x03")
        self.assert_control_unchanged()  # the half-answered dialogue wrote nothing

    def test_ctrl_backslash_at_the_confirmation(self):
        door = self.sysop_runs("config")
        for prompt, answer in ((r"SYSOP's name:", "New Sysop\r"), (r"BBS NAME:", "New Board\r"),
                               (r"enter the game:", "9\r"), (r"each day:", "9\r")):
            door.sysop_shows(prompt)
            door.sysop.send(answer)
        door.sysop_shows(r"Is this correct\? \(Y/n\)")
        door.sysop.send("\x1c")
        self.assertEqual(door.end(), 1)
        self.assertFalse(os.path.exists(os.path.join(self.dir, FLAG)))
        self.assert_control_unchanged()

    def test_ctrl_c_at_the_reset_question(self):
        self.interrupt("RESET", r"Do you want to change anything in your setup\?", "\x03")
        self.assert_control_unchanged()


class SentToASession(unittest.TestCase):
    """SIGINT or SIGQUIT from elsewhere ends a caller's session as a hang-up does."""

    def session(self, sig):
        d = game_directory(cleanup=self.addCleanup)
        write_door_sys(d, "Signalled Caller")
        door = Door(d, transport="stdio", settings={"ZQN_LOG": os.path.join(d, "console.log")})
        self.addCleanup(door.close)
        door.caller_shows(layout.PRESS_ENTER)
        names = set(os.listdir(d))
        self.assertTrue({FLAG, "data1.dat"} <= names, names)
        self.assertTrue(door.signal(sig))
        self.assertEqual(door.end(10), 0)
        left = set(os.listdir(d))
        self.assertFalse({FLAG, "data1.dat", "data6.dat"} & left, left)
        self.assertIn("scores.dat", left)

    def test_sigint(self):
        self.session(signal.SIGINT)

    def test_sigquit(self):
        self.session(signal.SIGQUIT)


class WhileTheSysopIsInTheShell(unittest.TestCase):
    """The board ends the session (SIGTERM) while the sysop's shell runs: the shell gets
    the hang-up a terminal would give it, and the door ends in time for its clean-up."""

    def test_sigterm_ends_the_shell_and_the_door(self):
        d = game_directory(cleanup=self.addCleanup)
        write_door_sys(d, "Shell Caller")
        mark = os.path.join(d, "shell.pid")
        shell = os.path.join(d, "shell.sh")
        with open(shell, "w") as f:
            f.write("#!/bin/sh\necho $$ > '%s'\nexec sleep 60\n" % mark)
        os.chmod(shell, stat.S_IRWXU)
        door = Door(d, transport="telnet", sysop=True,
                    settings={"SHELL": shell, "ZQN_LOG": os.path.join(d, "log")})
        self.addCleanup(door.close)
        door.caller_shows(layout.PRESS_ENTER)
        door.caller.send("\r")
        door.caller_shows(layout.MENU)
        door.sysop.send(b"\x1bd")  # Alt+D
        door.wait_until(lambda: os.path.exists(mark) and os.path.getsize(mark) > 0, "the shell")
        with open(mark) as f:
            shell_pid = int(f.read())
        self.assertTrue(door.signal(signal.SIGTERM))
        self.assertEqual(door.end(8), 0)
        with self.assertRaises(ProcessLookupError):
            os.kill(shell_pid, 0)
        self.assertFalse(os.path.exists(os.path.join(d, FLAG)))


class TheShellDoesNotOutliveTheDoor(unittest.TestCase):
    """After the board's hang-up, every process the sysop's shell started is ended before the
    door exits: jobs in process groups and sessions of their own, one that ignores SIGHUP,
    a stopped one, an orphan whose parent has gone, and a job left running when the sysop
    went back to the door."""

    def door_with_shell(self, script):
        d = game_directory(cleanup=self.addCleanup)
        write_door_sys(d, "Shell Caller")
        self.pids = os.path.join(d, "jobs.pid")
        shell = os.path.join(d, "shell.sh")
        with open(shell, "w") as f:
            f.write("#!/bin/sh\n" + script.replace("PIDS", self.pids))
        os.chmod(shell, stat.S_IRWXU)
        door = Door(d, transport="telnet", sysop=True,
                    settings={"SHELL": shell, "ZQN_LOG": os.path.join(d, "log")})
        self.addCleanup(door.close)
        door.caller_shows(layout.PRESS_ENTER)
        door.caller.send("\r")
        door.caller_shows(layout.MENU)
        door.sysop.send(b"\x1bd")  # Alt+D
        return door

    def jobs(self, door, count):
        def written():
            with open(self.pids) as f:
                return len(f.read().split()) >= count + 1  # the jobs and "done"
        door.wait_until(lambda: os.path.exists(self.pids) and written(), "the shell's jobs")
        with open(self.pids) as f:
            pids = [int(p) for p in f.read().split()[:-1]]
        self.addCleanup(self.kill_all, pids)
        for pid in pids:
            os.kill(pid, 0)  # they all run
        return pids

    @staticmethod
    def kill_all(pids):
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    @staticmethod
    def gone(pid):
        try:
            with open("/proc/%d/stat" % pid) as f:
                return f.read().rsplit(")", 1)[1].split()[0] == "Z"  # only its exit status left
        except FileNotFoundError:
            return True

    def assert_all_gone(self, door, pids):
        door.wait_until(lambda: all(self.gone(p) for p in pids), "the shell's jobs to be gone", timeout=5)

    def test_while_the_shell_runs(self):
        door = self.door_with_shell(
            "setsid sleep 60 & echo $! >> PIDS\n"                       # a session of its own
            "(trap '' HUP; exec sleep 61) & echo $! >> PIDS\n"           # ignores the hang-up
            "sleep 62 & echo $! >> PIDS; kill -STOP $!\n"                # stopped
            "sh -c 'sleep 63 & echo $! >> PIDS' \n"                       # its parent is gone
            "echo done >> PIDS\n"
            "exec sleep 64\n")
        pids = self.jobs(door, 4)
        self.assertTrue(door.signal(signal.SIGTERM))
        self.assertEqual(door.end(8), 0)
        self.assert_all_gone(door, pids)

    def test_a_job_left_running_when_the_sysop_went_back(self):
        door = self.door_with_shell("setsid sleep 60 & echo $! >> PIDS\necho done >> PIDS\nexit 0\n")
        pids = self.jobs(door, 1)
        door.caller_shows(layout.MENU)  # back in the door, the job still there
        os.kill(pids[0], 0)
        self.assertTrue(door.signal(signal.SIGHUP))
        self.assertEqual(door.end(8), 0)
        self.assert_all_gone(door, pids)


if __name__ == "__main__":
    unittest.main()
