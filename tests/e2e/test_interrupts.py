"""Ways out of the program that pass by its usual end: the sysop's Ctrl-C and Ctrl-\\ at a
command's prompt on the shell's terminal, SIGINT or SIGQUIT sent to a session, and the
board's SIGTERM while the sysop is in the shell. Each ends the program through its normal
exit: the in-use flag goes, nothing half-answered is written, and a session's clean-up
runs."""
import os
import select
import shutil
import signal
import stat
import time
import unittest

from zqnterm import (DoorProcess, Door, LineCaller, free_port, scratch_dir, write_door_sys,
                     PROGRAM, VIRTUAL_START)

CONTROL = b"Old Sysop\r\nOld Board\r\n4\r\n2\r\n"


class AtACommandsPrompt(unittest.TestCase):
    def setUp(self):
        self.dir = scratch_dir(with_demo=False)
        self.addCleanup(shutil.rmtree, self.dir, True)
        with open(os.path.join(self.dir, "zqn.ctl"), "wb") as f:
            f.write(CONTROL)

    def interrupt(self, command, prompt, key):
        door = Door([command], self.dir)
        door.wait_for(prompt)
        self.assertTrue(os.path.exists(os.path.join(self.dir, "inuse.flg")))
        door.send(key)
        self.assertEqual(door.exit_code(), 0)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "inuse.flg")))
        return door

    def control(self):
        with open(os.path.join(self.dir, "zqn.ctl"), "rb") as f:
            return f.read()

    def test_ctrl_c_while_config_asks_the_first_name(self):
        self.interrupt("CONFIG", r"Enter the SYSOP's name:", "\x03")
        self.assertEqual(self.control(), CONTROL)  # the half-answered dialogue wrote nothing

    def test_ctrl_backslash_at_the_confirmation(self):
        door = Door(["config"], self.dir)
        for prompt, answer in ((r"SYSOP's name:", "New Sysop\r"), (r"BBS NAME:", "New Board\r"),
                               (r"enter the game:", "9\r"), (r"each day:", "9\r")):
            door.wait_for(prompt)
            door.send(answer)
        door.wait_for(r"Is this correct\? \(Y/n\)")
        door.send("\x1c")
        self.assertEqual(door.exit_code(), 0)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "inuse.flg")))
        self.assertEqual(self.control(), CONTROL)

    def test_ctrl_c_at_the_reset_question(self):
        self.interrupt("RESET", r"Do you want to change anything in your setup\?", "\x03")
        self.assertEqual(self.control(), CONTROL)


class SentToASession(unittest.TestCase):
    """SIGINT or SIGQUIT from elsewhere ends a caller's session as a hang-up does."""

    def session(self, sig):
        d = scratch_dir()
        self.addCleanup(shutil.rmtree, d, True)
        write_door_sys(d, "Signalled Caller")
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   ZQN_CONSOLE="none", ZQN_CLOCK="virtual:" + VIRTUAL_START, ZQN_COM1="stdio",
                   ZQN_LOG=os.path.join(d, "console.log"))
        env.pop("ZQN_FOSSIL", None)
        door = DoorProcess(PROGRAM, ["door.cfg"], d, env, stdio=True)
        self.addCleanup(door.close)
        caller = LineCaller(door.caller_master)
        door.caller_master = None
        self.addCleanup(lambda: caller.closed or caller.hang_up())
        caller.wait_for(r"Press \[Enter\] to Continue")
        names = set(os.listdir(d))
        self.assertTrue({"inuse.flg", "data1.dat"} <= names, names)
        self.assertTrue(door.signal(sig))
        self.assertEqual(door.wait(10, [caller]), 0)
        left = set(os.listdir(d))
        self.assertFalse({"inuse.flg", "data1.dat", "data6.dat"} & left, left)
        self.assertIn("scores.dat", left)

    def test_sigint(self):
        self.session(signal.SIGINT)

    def test_sigquit(self):
        self.session(signal.SIGQUIT)


class WhileTheSysopIsInTheShell(unittest.TestCase):
    """The board ends the session (SIGTERM) while the sysop's shell runs: the shell gets
    the hang-up a terminal would give it, and the door ends in time for its clean-up."""

    def test_sigterm_ends_the_shell_and_the_door(self):
        d = scratch_dir()
        self.addCleanup(shutil.rmtree, d, True)
        write_door_sys(d, "Shell Caller")
        mark = os.path.join(d, "shell.pid")
        shell = os.path.join(d, "shell.sh")
        with open(shell, "w") as f:
            f.write("#!/bin/sh\necho $$ > '%s'\nexec sleep 60\n" % mark)
        os.chmod(shell, stat.S_IRWXU)
        port = free_port()
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   ZQN_CONSOLE="tty", ZQN_CLOCK="virtual:" + VIRTUAL_START,
                   ZQN_COM1="telnet:%d" % port, SHELL=shell, ZQN_LOG=os.path.join(d, "log"))
        env.pop("ZQN_FOSSIL", None)
        door = DoorProcess(PROGRAM, ["door.cfg"], d, env, sysop=True)
        self.addCleanup(door.close)
        caller = LineCaller.telnet_to(port)
        self.addCleanup(lambda: caller.closed or caller.hang_up())

        def wait(predicate, what, timeout=10):
            deadline = time.time() + timeout
            while time.time() < deadline:
                select.select([caller.fd] + door.fds(), [], [], 0.02)
                door.pump_sysop()
                caller.read_ready()
                if predicate():
                    return
            self.fail("timed out waiting for %s" % what)

        wait(lambda: "Press [Enter] to Continue" in caller.screen.text(), "the title")
        caller.send("\r")
        wait(lambda: "S C O R E" in caller.screen.text(), "the menu")
        os.write(door.sysop_fd, b"\x1bd")  # Alt+D
        wait(lambda: os.path.exists(mark) and os.path.getsize(mark) > 0, "the shell")
        with open(mark) as f:
            shell_pid = int(f.read())
        self.assertTrue(door.signal(signal.SIGTERM))
        self.assertEqual(door.wait(8, [caller]), 0)
        with self.assertRaises(ProcessLookupError):
            os.kill(shell_pid, 0)
        self.assertFalse(os.path.exists(os.path.join(d, "inuse.flg")))


if __name__ == "__main__":
    unittest.main()
