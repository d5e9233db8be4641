"""Nothing a sysop types can be lost: CONFIG and RESET write zqn.ctl (and RESET deletes the
user base and the top ten) only from a whole dialogue that the sysop has confirmed. The end of
the sysop's input or a signal at any prompt leaves every file as it was, says so, and ends
with exit code 1. A table: each prompt of both commands, each way the answers can stop."""
import os
import signal
import subprocess
import unittest

from zqnharness import places
from zqnharness.door import Door
from zqnharness.environment import door_environment
from zqnharness.gamedir import control_file, game_directory, read_control_file, write_control
from zqnharness.gamefiles import FLAG

CONTROL = ("Old Sysop", "Old Board", 4, 2)
# The prompts in order, each with the answer that gets past it.
SETUP = [(r"Enter the SYSOP's name:", "New Sysop\r"), (r"Enter the BBS NAME:", "New Board\r"),
         (r"attempt each time they enter the game:", "9\r"), (r"enter the door each day:", "9\r"),
         (r"Is this correct\? \(Y/n\)", "y")]
RESET = [(r"Do you want to change anything in your setup\?", "y")] + SETUP
LINE_PROMPTS = {p for p, _ in SETUP[:4]}
# How the answers stop: a key at the terminal, the terminal's end of file (Ctrl-D on a line),
# the terminal gone, or a signal from outside.
ENDS = ["ctrl-d", "terminal-closed", "ctrl-c", "ctrl-backslash",
        signal.SIGHUP, signal.SIGTERM, signal.SIGINT, signal.SIGQUIT]


class TheDialogueEnds(unittest.TestCase):
    def setUp(self):
        self.dir = game_directory(with_demo=False, cleanup=self.addCleanup)

    def stop(self, command, prompts, at, how):
        write_control(self.dir, *CONTROL)
        for name in ("userbase.dat", "scores.dat"):
            with open(os.path.join(self.dir, name), "w") as f:
                f.write("kept")
        door = Door(self.dir, [command], sysop=True, from_shell=True)
        self.addCleanup(door.close)
        for prompt, answer in prompts[:at]:
            door.sysop_shows(prompt)
            door.sysop.send(answer)
        door.sysop_shows(prompts[at][0])
        if how == "ctrl-d":
            door.sysop.send("\x04")
        elif how == "ctrl-c":
            door.sysop.send("\x03")
        elif how == "ctrl-backslash":
            door.sysop.send("\x1c")
        elif how == "terminal-closed":
            door.sysop.close()
        else:
            self.assertTrue(door.signal(how))
        code = door.end()
        self.assertEqual(code, 1)
        self.assertEqual(read_control_file(self.dir), control_file(*CONTROL))
        names = set(os.listdir(self.dir))
        self.assertTrue({"userbase.dat", "scores.dat"} <= names, names)
        self.assertNotIn(FLAG, names)
        if how != "terminal-closed":
            said = ("RESET was not finished: nothing was deleted, and zqn.ctl is left as it was"
                    if command == "RESET" else "CONFIG was not finished: zqn.ctl is left as it was")
            door.sysop_shows(said.replace("(", r"\(").replace(")", r"\)"))

    def table(self, command, prompts):
        for at, (prompt, _) in enumerate(prompts):
            for how in ENDS:
                if how == "ctrl-d" and prompt not in LINE_PROMPTS:
                    continue  # a key prompt reads single keys: Ctrl-D is a key there
                with self.subTest(prompt=prompt, end=getattr(how, "name", how)):
                    self.stop(command, prompts, at, how)

    def test_config(self):
        self.table("CONFIG", SETUP)

    def test_reset(self):
        self.table("RESET", RESET)

    def test_no_sysop_at_all(self):
        # No terminal to answer on: ZQN_CONSOLE=none, or no controlling terminal.
        for command in ("CONFIG", "RESET"):
            for settings in ({"ZQN_CONSOLE": "none"}, {"ZQN_CONSOLE": "tty"}):
                with self.subTest(command=command, **settings):
                    write_control(self.dir, *CONTROL)
                    run = subprocess.run([places.PROGRAM, command], cwd=self.dir, stdin=subprocess.DEVNULL,
                                         capture_output=True, timeout=30, start_new_session=True,
                                         env=door_environment(ZQN_LOG=os.path.join(self.dir, "log"), **settings))
                    self.assertEqual(run.returncode, 1)
                    self.assertEqual(read_control_file(self.dir), control_file(*CONTROL))
                    with open(os.path.join(self.dir, "log"), encoding="utf-8") as f:
                        self.assertIn("was not finished", f.read())
                    os.unlink(os.path.join(self.dir, "log"))


if __name__ == "__main__":
    unittest.main()
