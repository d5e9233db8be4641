"""The program's options as a sysop meets them: --help and --version answer on standard
output and leave the directory as it was (no file, no lock, whatever the machine's settings);
an unknown option gets the usage on standard error and exit code 2; and the program started
without anything to do ends with the kit's message and leaves no top ten behind."""
import os
import shutil
import subprocess
import tempfile
import unittest

from zqnharness import places
from zqnharness.environment import door_environment
from zqnharness.gamefiles import FLAG


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zqn-e2e-cli-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def run_door(self, *args, env=None):
        full = door_environment(ZQN_CONSOLE="none", ZQN_CLOCK="virtual", **(env or {}))
        return subprocess.run([places.PROGRAM] + list(args), cwd=self.dir, env=full,
                              capture_output=True, stdin=subprocess.DEVNULL, timeout=30)

    def test_help_and_version_touch_nothing(self):
        # The in-use flag of another node does not keep them from answering.
        with open(os.path.join(self.dir, FLAG), "w") as f:
            f.write("Zarquin is in use.")
        for args in (["--help"], ["-h"], ["--version"]):
            with self.subTest(args=args):
                # A malformed machine setting would stop a session; here it does not matter.
                r = self.run_door(*args, env={"ZQN_COM1": "modem"})
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr, b"")
                self.assertEqual(sorted(os.listdir(self.dir)), [FLAG])
        help_text = self.run_door("--help").stdout.decode()
        for needed in ("zqn21 DOORFILE", "-D DROPFILE", "--dropfile", "CONFIG", "RESET", "SCORES",
                       "ZQN_COM1", "ZQN_CONSOLE", "ZQN_DOOR32_TELNET", "man 6 zqn21", "README"):
            self.assertIn(needed, help_text)
        self.assertRegex(self.run_door("--version").stdout.decode(), r"^zqn21 \d+\.\d+\n$")

    def test_unknown_option_gets_the_usage_on_standard_error(self):
        for args in (["-x"], ["--verbose", "door.cfg"], ["-D"], ["-D", "DOOR.SYS", "LOCAL", "5"]):
            with self.subTest(args=args):
                r = self.run_door(*args)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stdout, b"")
                self.assertIn(b"Usage: zqn21", r.stderr)
                self.assertEqual(os.listdir(self.dir), [])

    def test_nothing_to_do_leaves_no_top_ten(self):
        r = self.run_door()
        self.assertEqual(r.returncode, 1)
        self.assertEqual(sorted(os.listdir(self.dir)), ["zqn21.log"])
        with open(os.path.join(self.dir, "zqn21.log"), "rb") as f:
            self.assertIn(b"Config file name not specified on command line!", f.read())

    def test_a_drop_file_that_is_none(self):
        r = self.run_door("-D", "notes.txt")
        self.assertEqual(r.returncode, 1)
        with open(os.path.join(self.dir, "zqn21.log"), "rb") as f:
            self.assertIn(b"NOTES.TXT is not a drop file this door reads!", f.read())
        self.assertNotIn(FLAG, os.listdir(self.dir))


if __name__ == "__main__":
    unittest.main()
