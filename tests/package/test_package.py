"""The Debian package as a sysop gets it: built with cpack from the build directory; unpacked
into a scratch root, with the stripped program and question tool, the game's files, the
examples (whose unit names files that the package holds), the log's rotation and the manual
pages; its maintainer scripts run against a scratch root (dpkg --root), which they give the
game's directory /var/games/zqn21, root:games, mode 2775, its files copied in only where
missing, kept on remove and gone on purge; the program installed there sets up a game
directory and plays a local game in it, and the question tool finds the installed questions
sound. And, where the test runs as root, the package installed on the machine itself: the
sysop's CONFIG as the user games, a telnet node run as the shipped socket unit says
(systemd-socket-activate stands in for systemd), a caller who plays a question, and the
package purged again."""
import gzip
import grp
import os
import pwd
import re
import shutil
import socket
import stat
import subprocess
import tempfile
import unittest

from zqnharness import layout
from zqnharness.door import Door, free_port
from zqnharness.environment import door_environment
from zqnharness.gamedir import read_questions
from zqnharness.gamefiles import FLAG
from zqnharness.process import Process
from zqnharness.terminals import LineCaller
from zqnharness.userbase import read_base, users

BUILD = os.environ["ZQN_BUILD_DIR"]
CPACK = os.environ.get("ZQN_CPACK", "cpack")
GAME_FILES = ["question.dat", "1.ans", "2.ans", "3.ans", "4.ans", "instruct.txt"]
EXAMPLES = ["door.cfg", "DOOR.SYS", "DOOR32.SYS", "zarquin-stdio.sh", "zarquin-socket.sh",
            "zarquin-door32.sh", "zarquin-telnetd.sh", "zarquin-serial.sh",
            "zarquin-telnet.socket", "zarquin-telnet@.service", "logrotate/zqn21"]
GAME_DIR = "/var/games/zqn21"
ROOT = os.geteuid() == 0


def sanitized_build():
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        return "ZQN_SANITIZE:BOOL=ON" in f.read()


def unit(path):
    """A systemd unit's settings: {key: [values]}."""
    settings = {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if "=" in line and not line.startswith(("#", ";", "[")):
                key, value = line.split("=", 1)
                settings.setdefault(key, []).append(value)
    return settings


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="zqn-package-")
        os.chmod(cls.work, 0o755)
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
        self.assertIn("logrotate", self.field("Recommends"))
        control = os.path.join(self.work, "control")
        subprocess.run(["dpkg-deb", "-e", self.deb, control], check=True)
        for script in ("postinst", "postrm"):
            self.assertTrue(os.access(os.path.join(control, script), os.X_OK), script)
        with open(os.path.join(control, "conffiles")) as f:
            self.assertEqual(f.read().split(), ["/etc/logrotate.d/zqn21"])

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
        self.assertFalse([n for n in os.listdir(os.path.join(share, "examples")) if n.endswith(".in")])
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
        with open(os.path.join(self.root, "etc", "logrotate.d", "zqn21")) as f:
            self.assertIn(GAME_DIR + "/zqn21.log {", f.read())

    def test_the_units_name_files_that_the_package_holds(self):
        examples = os.path.join(self.root, "usr", "share", "zqn21", "examples")
        service = unit(os.path.join(examples, "zarquin-telnet@.service"))
        start = service["ExecStart"][0]
        self.assertTrue(start.startswith("/usr/"), start)
        self.assertTrue(os.access(self.root + start, os.X_OK), start)
        self.assertEqual((service["User"], service["Group"], service["UMask"]), (["games"], ["games"], ["0002"]))
        self.assertEqual(service["Environment"], ["ZARQUIN_DIR=" + GAME_DIR])
        self.assertEqual(unit(os.path.join(examples, "zarquin-telnet.socket"))["Accept"], ["yes"])

    def test_a_cmake_install_elsewhere_points_at_its_own_files(self):
        prefix = os.path.join(self.work, "local")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, capture_output=True,
                       timeout=120)
        start = unit(os.path.join(prefix, "share", "zqn21", "examples", "zarquin-telnet@.service"))["ExecStart"][0]
        self.assertEqual(start, os.path.join(prefix, "share", "zqn21", "examples", "zarquin-telnetd.sh"))
        self.assertTrue(os.access(start, os.X_OK))
        self.assertFalse(os.path.exists(os.path.join(prefix, "etc")))  # logrotate reads /etc alone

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
        self.configure(self.sysop_runs(game, ["CONFIG"]))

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

    def configure(self, config):
        """The sysop answers CONFIG's questions and confirms them."""
        for prompt, answer in (("SYSOP's name", "Pat Sysop"), ("BBS NAME", "Package Board"),
                               ("each time they enter the game", "2"), ("each day", "3")):
            config.sysop_shows(prompt)
            config.sysop.send(answer + "\r")
        config.sysop_shows(r"Is this correct\?")
        config.sysop.send("y")
        self.assertEqual(config.end(), 0)

    def sysop_runs(self, game, args, program=None):
        door = Door(game, args, sysop=True, from_shell=True, program=program or self.program)
        self.addCleanup(door.close)
        return door

    def dpkg(self, root, *args):
        return subprocess.run(["dpkg", "--root=" + root, "--force-script-chrootless", "--force-depends",
                               "--log=/dev/null"] + list(args), capture_output=True, text=True, timeout=120)

    @unittest.skipUnless(ROOT, "the maintainer scripts give the directory to root:games")
    def test_the_maintainer_scripts_in_a_scratch_root(self):
        root = os.path.join(self.work, "scratch-root")
        for part in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(root, "var", "lib", "dpkg", part))
        open(os.path.join(root, "var", "lib", "dpkg", "status"), "w").close()
        games = grp.getgrnam("games").gr_gid
        game = root + GAME_DIR

        installed = self.dpkg(root, "--install", self.deb)
        self.assertEqual(installed.returncode, 0, installed.stderr)
        st = os.stat(game)
        self.assertEqual((st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)), (0, games, 0o2775))
        for name in GAME_FILES:
            f = os.stat(os.path.join(game, name))
            self.assertEqual((f.st_gid, stat.S_IMODE(f.st_mode)), (games, 0o664), name)
        self.assertEqual(sorted(os.listdir(game)), sorted(GAME_FILES))

        # The sysop's own files stay whatever the package ships: an upgrade copies only what is
        # missing, and never over a user base, zqn.ctl, the top ten or the log.
        mine = {"question.dat": b"the sysop's own questions", "zqn.ctl": b"Pat\r\nBoard\r\n3\r\n2\r\n",
                "userbase.dat": b"callers", "scores.dat": b"top ten", "zqn21.log": b"a node's lines\n"}
        for name, data in mine.items():
            with open(os.path.join(game, name), "wb") as f:
                f.write(data)
        os.unlink(os.path.join(game, "2.ans"))
        again = self.dpkg(root, "--install", self.deb)
        self.assertEqual(again.returncode, 0, again.stderr)
        for name, data in mine.items():
            with open(os.path.join(game, name), "rb") as f:
                self.assertEqual(f.read(), data, name)
        self.assertTrue(os.path.isfile(os.path.join(game, "2.ans")))

        removed = self.dpkg(root, "--remove", "zqn21")
        self.assertEqual(removed.returncode, 0, removed.stderr)
        self.assertFalse(os.path.exists(os.path.join(root, "usr", "bin", "zqn21")))
        self.assertTrue(os.path.isfile(os.path.join(game, "userbase.dat")), "remove keeps the game's directory")
        purged = self.dpkg(root, "--purge", "zqn21")
        self.assertEqual(purged.returncode, 0, purged.stderr)
        self.assertFalse(os.path.exists(game), "purge removes it")
        self.assertFalse(os.path.exists(os.path.join(root, "etc", "logrotate.d", "zqn21")))

    @unittest.skipUnless(ROOT, "installs the package on this machine")
    def test_on_this_machine_a_telnet_node_of_the_shipped_units(self):
        if sanitized_build():
            self.skipTest("the sanitizer build's program is not one to install")
        if subprocess.run(["dpkg-query", "-W", "zqn21"], capture_output=True).returncode == 0:
            self.skipTest("zqn21 is installed on this machine already: it is the sysop's, not the test's")
        if os.path.exists(GAME_DIR):
            self.skipTest(GAME_DIR + " is there already")
        activate = shutil.which("systemd-socket-activate")
        if not activate:
            self.skipTest("no systemd-socket-activate")
        self.addCleanup(subprocess.run, ["dpkg", "--purge", "zqn21"], capture_output=True, timeout=120)
        installed = subprocess.run(["dpkg", "--install", self.deb], capture_output=True, text=True, timeout=120)
        self.assertEqual(installed.returncode, 0, installed.stderr)
        if shutil.which("logrotate"):
            check = subprocess.run(["logrotate", "--debug", "/etc/logrotate.d/zqn21"], capture_output=True,
                                   text=True, timeout=30)
            self.assertEqual(check.returncode, 0, check.stderr)

        # The README's set-up, as the user games: sudo -u games zqn21 CONFIG.
        self.configure(self.sysop_runs(GAME_DIR, ["--reuid=games", "--regid=games", "--init-groups",
                                                  "/usr/bin/zqn21", "CONFIG"], program="/usr/bin/setpriv"))
        check = subprocess.run(["setpriv", "--reuid=games", "--regid=games", "--init-groups", "/usr/bin/zqn21",
                                "--check"], cwd=GAME_DIR, capture_output=True, text=True, timeout=30)
        self.assertEqual(check.returncode, 0, check.stdout)

        # The node as the shipped units say: a connection each (Accept=yes), the service's user,
        # group, umask and environment, its ExecStart with the connection as its standard
        # streams.
        examples = "/usr/share/zqn21/examples"
        service = unit(os.path.join(examples, "zarquin-telnet@.service"))
        self.assertEqual(unit(os.path.join(examples, "zarquin-telnet.socket"))["Accept"], ["yes"])
        self.assertEqual((service["StandardInput"], service["StandardOutput"]), (["socket"], ["socket"]))
        port = free_port()
        argv = [activate, "--listen=127.0.0.1:%d" % port, "--accept", "--inetd",
                "-E", "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"]
        for setting in service["Environment"]:
            argv += ["-E", setting]
        argv += ["/usr/bin/setpriv", "--reuid=" + service["User"][0], "--regid=" + service["Group"][0],
                 "--init-groups", "/bin/sh", "-c", "umask %s && exec \"$0\"" % service["UMask"][0],
                 service["ExecStart"][0]]
        errors = os.path.join(self.work, "node.err")
        node = Process(argv, "/", door_environment(ZQN_CLOCK=None), stderr=errors)
        self.addCleanup(node.kill)
        caller = None
        for _ in range(200):
            try:
                caller = LineCaller.telnet_to(port, timeout=10)
                break
            except OSError:
                node.wait(0.05)
        self.assertIsNotNone(caller, "the node listens")
        self.addCleanup(caller.hang_up)
        self.play(caller)
        ended = self.wait_for(lambda: FLAG not in os.listdir(GAME_DIR) and "userbase.dat" in os.listdir(GAME_DIR),
                              caller)
        with open(errors) as f:
            self.assertTrue(ended, f.read())
        games = pwd.getpwnam("games")
        for name in ("userbase.dat", "scores.dat", "zqn21.log"):
            st = os.stat(os.path.join(GAME_DIR, name))
            self.assertEqual((st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)), (games.pw_uid, games.pw_gid, 0o664),
                             name)
        self.assertEqual(users(read_base(GAME_DIR))[0]["name"], "Telnet Guest")
        with open(os.path.join(GAME_DIR, "zqn21.log"), encoding="utf-8") as f:
            self.assertRegex(f.read(), r"session node=1 caller=\"Telnet Guest\" .* end=normal ")
        node.kill()

        purged = subprocess.run(["dpkg", "--purge", "zqn21"], capture_output=True, text=True, timeout=120)
        self.assertEqual(purged.returncode, 0, purged.stderr)
        self.assertFalse(os.path.exists(GAME_DIR))

    @staticmethod
    def wait_for(predicate, caller, seconds=15):
        for _ in range(int(seconds / 0.05)):
            if predicate():
                return True
            caller.pump(0.05)
        return predicate()

    def play(self, caller):
        """A whole short game as the telnet node's guest: a question answered right."""
        screen = caller.screen
        caller.wait_for(layout.PRESS_ENTER, timeout=20)
        caller.send("\r")
        caller.wait_for(layout.MENU)
        caller.send("s")
        caller.wait_until(lambda: layout.offered(screen), "the lit categories")
        values = layout.offered(screen)
        cat = sorted(values)[0]
        caller.send(layout.CATEGORY_KEYS[cat])
        caller.wait_until(lambda: layout.asks_answer(screen), "the answer's mask")
        caller.send(read_questions(cat)[0][1] + "\r")
        caller.wait_for(layout.KEEP_ANSWER)
        caller.send("y")
        caller.wait_until(lambda: layout.score(screen) == values[cat], "the new score")
        caller.send("q")
        caller.wait_for(layout.TOP_TEN)
        caller.wait_for(re.escape("Telnet Guest"))
        caller.wait_for(layout.PRESS_ENTER)
        caller.send("\r")


if __name__ == "__main__":
    unittest.main()
