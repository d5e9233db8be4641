"""The Debian package as a sysop gets it: built with cpack from the build directory, unpacked
into a scratch root, holding the stripped program and question tool, the game's files, the
examples and the manual pages; the program installed there sets up a game directory and plays
a local game in it, and the question tool finds the installed questions sound."""
import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from zqnharness import layout
from zqnharness.door import Door
from zqnharness.gamefiles import FLAG

BUILD = os.environ["ZQN_BUILD_DIR"]
CPACK = os.environ.get("ZQN_CPACK", "cpack")
GAME_FILES = ["question.dat", "1.ans", "2.ans", "3.ans", "4.ans", "instruct.txt"]
EXAMPLES = ["door.cfg", "DOOR.SYS", "DOOR32.SYS", "zarquin-stdio.sh", "zarquin-socket.sh",
            "zarquin-door32.sh", "zarquin-telnetd.sh", "zarquin-serial.sh",
            "zarquin-telnet.socket", "zarquin-telnet@.service"]


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="zqn-package-")
        out = os.path.join(cls.work, "out")
        subprocess.run([CPACK, "-G", "DEB", "-B", out, "--config", os.path.join(BUILD, "CPackConfig.cmake")],
                       check=True, capture_output=True, timeout=240)
        debs = [f for f in os.listdir(out) if f.endswith(".deb")]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(out, debs[0])
        cls.root = os.path.join(cls.work, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True, timeout=60)
        cls.program = os.path.join(cls.root, "usr", "bin", "zqn21")
        cls.questions_tool = os.path.join(cls.root, "usr", "bin", "zqn21-questions")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], check=True, capture_output=True,
                              text=True).stdout.strip()

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "zqn21")
        self.assertEqual(self.field("Section"), "games")
        depends = self.field("Depends")
        for library in ("libc6", "libncursesw6", "libzip4", "libtelnet2"):
            self.assertIn(library, depends)

    def test_what_is_installed(self):
        for program in (self.program, self.questions_tool):
            self.assertTrue(os.access(program, os.X_OK), program)
            sections = subprocess.run(["readelf", "-S", program], check=True, capture_output=True,
                                      text=True).stdout
            self.assertNotIn(".symtab", sections)  # stripped
            self.assertNotIn(".debug_info", sections)
        share = os.path.join(self.root, "usr", "share", "zqn21")
        for name in GAME_FILES:
            self.assertTrue(os.path.isfile(os.path.join(share, name)), name)
        for name in EXAMPLES:
            self.assertTrue(os.path.isfile(os.path.join(share, "examples", name)), name)
            if name.endswith(".sh"):
                self.assertTrue(os.access(os.path.join(share, "examples", name), os.X_OK), name)
        with gzip.open(os.path.join(self.root, "usr", "share", "man", "man6", "zqn21.6.gz"), "rt") as f:
            page = f.read()
        self.assertIn(".TH ZQN21 6", page)
        for section in ("SYNOPSIS", "COMMANDS", "OPTIONS", "FILES", "ENVIRONMENT", "EXIT STATUS"):
            self.assertIn(".SH " + section, page)
        with gzip.open(os.path.join(self.root, "usr", "share", "man", "man6", "zqn21-questions.6.gz"),
                       "rt") as f:
            page = f.read()
        self.assertIn(".TH ZQN21-QUESTIONS 6", page)
        for section in ("SYNOPSIS", "QUESTION FILES", "EXIT STATUS"):
            self.assertIn(".SH " + section, page)
        self.assertTrue(os.path.isfile(os.path.join(self.root, "usr", "share", "doc", "zqn21", "README.md")))

    def test_the_installed_program_plays_a_local_game(self):
        run = subprocess.run([self.program, "--version"], capture_output=True, text=True, timeout=30)
        self.assertEqual(run.stdout.split()[1], self.field("Version"))

        # The README's set-up: the game's files into a directory of its own, then CONFIG.
        game = os.path.join(self.work, "game")
        os.makedirs(game)
        share = os.path.join(self.root, "usr", "share", "zqn21")
        for name in GAME_FILES:
            shutil.copy(os.path.join(share, name), game)
        shutil.copy(os.path.join(share, "examples", "door.cfg"), game)
        config = self.sysop_runs(game, ["CONFIG"])
        for prompt, answer in (("SYSOP's name", "Pat Sysop"), ("BBS NAME", "Package Board"),
                               ("each time they enter the game", "2"), ("each day", "3")):
            config.sysop_shows(prompt)
            config.sysop.send(answer + "\r")
        config.sysop_shows(r"Is this correct\?")
        config.sysop.send("y")
        self.assertEqual(config.end(), 0)

        door = self.sysop_runs(game, ["door.cfg", "LOCAL"])
        door.sysop_shows(layout.NAME_PROMPT)
        door.sysop.send("Package Tester\r")
        door.sysop_shows(layout.PRESS_ENTER)
        self.assertIn("Package Tester", door.sysop.screen.row(layout.STATUS_CALLER_ROW))
        door.sysop.send("\r")
        door.sysop_shows(layout.MENU)
        door.sysop.send("q")
        door.sysop_shows(layout.TOP_TEN)
        door.sysop_shows(r"Package Tester")
        door.sysop.send("\r")
        self.assertEqual(door.end(), 0)
        names = set(os.listdir(game))
        self.assertTrue({"zqn.ctl", "userbase.dat", "scores.dat"} <= names, names)
        self.assertNotIn(FLAG, names)

    def test_the_installed_question_tool_checks_the_installed_questions(self):
        archive = os.path.join(self.root, "usr", "share", "zqn21", "question.dat")
        run = subprocess.run([self.questions_tool, "check", archive], capture_output=True, text=True,
                             timeout=60)
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        self.assertRegex(run.stdout, r"^%s: \d+ questions: People and Places \d+, " % re.escape(archive))

    def sysop_runs(self, game, args):
        door = Door(game, args, sysop=True, from_shell=True, program=self.program)
        self.addCleanup(door.close)
        return door


if __name__ == "__main__":
    unittest.main()
