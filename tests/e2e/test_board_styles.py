"""Each kind of board runs the launch script that examples/ ships (the very file the README
shows), with the board played by a small simulation here: a launcher that runs the door on
a pseudo-terminal of its own, a board that hands over the caller's socket with a DOOR.SYS, one
that writes a DOOR32.SYS naming the socket, an inetd-style telnet node, a serial line (a
pseudo-terminal standing in for the modem's device), a board that listens for the door to
connect, an SSH node, and the boards that start native Linux doors, each as it starts them
(its drop file, where it puts it, what it passes, how the caller's connection comes). The
caller is a terminal emulator that answers the door's cursor requests (decoding code page 437,
or UTF-8), and plays a whole short game: title, one question answered right, quit, the top
ten."""
import os
import re
import shutil
import socket
import tempfile
import termios
import unittest

from zqnharness import layout, places
from zqnharness.door import free_port
from zqnharness.dropfiles import write_chain_txt, write_door32, write_door_sys
from zqnharness.environment import door_environment
from zqnharness.gamedir import game_directory, read_questions
from zqnharness.gamefiles import FLAG, QUESTION_FILES
from zqnharness.process import Process
from zqnharness.terminals import LineCaller, open_pty
from zqnharness.userbase import read_base, users


class Board:
    """The game's directory and a node directory, and the environment a board's node gives
    the script: the game's directory, the door on the PATH, the machine's virtual clock."""

    def __init__(self, test):
        self.test = test
        self.game = game_directory(cleanup=test.addCleanup)
        self.node = tempfile.mkdtemp(prefix="zqn-e2e-node-")
        test.addCleanup(shutil.rmtree, self.node, True)
        self.env = door_environment(
            ZARQUIN_DIR=self.game, TERM=None, LC_ALL=None,
            PATH=os.path.dirname(os.path.abspath(places.PROGRAM)) + os.pathsep + os.environ["PATH"])
        self.stderr = os.path.join(self.node, "stderr.txt")
        self.proc = None

    def script(self, name):
        return os.path.join(places.EXAMPLES, name)

    def start(self, argv, stdin=None, stdout=None, pass_fds=(), controlling=None, env=None,
              cwd=None):
        """Runs `argv` as the board runs a door: in the node's directory (a launch script goes
        to the game's own) unless `cwd` is given."""
        self.proc = Process(argv, cwd or self.node, env or self.env, stdin=stdin, stdout=stdout,
                            stderr=self.stderr, pass_fds=pass_fds, controlling=controlling)
        self.test.addCleanup(self.proc.kill)
        return self.proc

    def wait(self, caller, timeout=20):
        code = self.proc.wait(timeout, [caller])
        self.proc.kill()
        return code


class BoardStyles(unittest.TestCase):
    def caller_on_a_pty(self, board, argv, encoding="cp437", env=None):
        """Starts the door with the caller's pseudo-terminal as its standard streams."""
        master, slave = open_pty(echo=False)
        board.start(argv, stdin=slave, stdout=slave, controlling=slave, env=env)
        os.close(slave)
        caller = LineCaller(master, encoding=encoding)
        self.addCleanup(caller.hang_up)
        return caller

    def caller_on_a_socket(self, encoding="cp437"):
        """A telnet caller connected to a listener of the board's: the caller and the board's
        end of the connection."""
        listener = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(listener.close)
        caller = LineCaller.telnet_to(listener.getsockname()[1], encoding=encoding)
        self.addCleanup(caller.hang_up)
        conn, _ = listener.accept()
        return caller, conn

    def play(self, board, caller, name, charset=None):
        """A whole short game as the caller; then the door's exit code and the files, and the
        caller's character set as the session log has it."""
        screen = caller.screen
        caller.wait_for(layout.PRESS_ENTER, timeout=20)
        self.assertIsNotNone(caller.probe_at, "the door asked the terminal for ANSI")
        status = screen.row(layout.STATUS_CALLER_ROW) + screen.row(layout.STATUS_HELP_ROW)
        self.assertNotIn(layout.BANNER, status)  # no status bar
        caller.send("\r")
        caller.wait_for(layout.MENU)
        caller.send("s")
        caller.wait_until(lambda: layout.offered(screen), "the lit categories")
        values = layout.offered(screen)
        self.assertTrue(values, screen.text())
        cat = sorted(values)[0]
        caller.send(layout.CATEGORY_KEYS[cat])
        caller.wait_for(r"\*")
        caller.send(read_questions(cat)[0][1] + "\r")
        caller.wait_for(layout.KEEP_ANSWER)
        caller.send("y")
        caller.wait_until(lambda: layout.score(screen) == values[cat], "the new score")
        self.assertEqual(layout.score(screen), values[cat], screen.text())
        caller.send("q")
        caller.wait_for(layout.TOP_TEN)
        caller.wait_for(re.escape(name))
        caller.wait_for(layout.PRESS_ENTER)
        caller.send("\r")
        code = board.wait(caller)
        with open(board.stderr, "rb") as f:
            self.assertEqual(code, 0, f.read())
        names = set(os.listdir(board.game))
        self.assertNotIn(FLAG, names)
        self.assertFalse(QUESTION_FILES & names)
        rec = users(read_base(board.game))[0]
        self.assertEqual((rec["used"], rec["name"], rec["score"]), (1, name, values[cat]))
        found = "charset=%s" % (charset or ("utf8" if caller.encoding == "utf-8" else "cp437"))
        with open(os.path.join(board.game, "zqn21.log"), encoding="utf-8") as f:
            self.assertIn(found, [l for l in f.read().splitlines() if " session " in l][-1])

    def test_stdio_on_a_pseudo_terminal(self):
        board = Board(self)
        write_door_sys(board.node, "Pty Caller")
        caller = self.caller_on_a_pty(
            board, [board.script("zarquin-stdio.sh"), os.path.join(board.node, "DOOR.SYS")])
        self.play(board, caller, "Pty Caller")

    def test_a_handed_over_socket(self):
        board = Board(self)
        write_door_sys(board.node, "Socket Caller")
        caller, conn = self.caller_on_a_socket()
        board.start([board.script("zarquin-socket.sh"), os.path.join(board.node, "DOOR.SYS"),
                     str(conn.fileno())], pass_fds=[conn.fileno()])
        conn.close()  # the door has its own copy now
        self.play(board, caller, "Socket Caller")

    def test_door32_sys_with_the_socket_as_its_handle(self):
        board = Board(self)
        caller, conn = self.caller_on_a_socket()
        path = write_door32(board.node, conn.fileno(), "Handle Caller")
        board.start([board.script("zarquin-door32.sh"), path], pass_fds=[conn.fileno()])
        conn.close()
        self.play(board, caller, "Handle Caller")

    def test_door32_sys_with_the_caller_on_the_standard_streams(self):
        # A board that writes comm type 0 and handle -1 and runs the door on a pty of its own.
        board = Board(self)
        path = write_door32(board.node, -1, "Streams Caller", comm_type=0, crlf=True)
        caller = self.caller_on_a_pty(board, [board.script("zarquin-door32.sh"), path])
        self.play(board, caller, "Streams Caller")

    def test_door32_sys_on_the_callers_terminal_keeps_the_sysop_screen_off_it(self):
        # Without ZQN_CONSOLE=none: the sysop's console would be the controlling terminal, which
        # the drop file turns out to give to the caller. The caller sees the door alone.
        board = Board(self)
        path = write_door32(board.node, -1, "Terminal Caller")
        master, slave = open_pty(echo=False)
        env = dict(board.env, TERM="xterm-256color")
        found = termios.tcgetattr(slave)
        board.start([places.PROGRAM, "-D", path], stdin=slave, stdout=slave, controlling=slave,
                    env=env, cwd=board.game)
        caller = LineCaller(master)
        self.addCleanup(caller.hang_up)
        self.play(board, caller, "Terminal Caller")
        self.assertNotIn("Time Left", caller.screen.text())
        # The terminal is given back to the board as the door found it.
        given_back = termios.tcgetattr(slave)
        os.close(slave)
        self.assertEqual(given_back[3], found[3])  # local modes: line editing, echo, signals
        self.assertEqual(given_back[0], found[0])

    def test_an_inetd_style_telnet_node(self):
        board = Board(self)
        caller, conn = self.caller_on_a_socket()
        board.start([board.script("zarquin-telnetd.sh")], stdin=conn, stdout=conn,
                    env=dict(board.env, ZARQUIN_GUEST="Guest Player"))
        conn.close()
        self.play(board, caller, "Guest Player")

    def test_a_serial_line(self):
        board = Board(self)
        write_door_sys(board.node, "Modem Caller", com="COM1:", rate=2400)
        master, slave = open_pty(echo=False)
        self.addCleanup(os.close, slave)  # kept open: the modem's device stays there
        board.start([board.script("zarquin-serial.sh"), os.path.join(board.node, "DOOR.SYS")],
                    env=dict(board.env, ZARQUIN_TTY=os.ttyname(slave)))
        caller = LineCaller(master)
        self.addCleanup(caller.hang_up)
        self.play(board, caller, "Modem Caller")

    def test_the_sample_door_sys_for_a_telnet_test(self):
        # The README's way to try the door over telnet without a board.
        board = Board(self)
        port = free_port()
        board.start([places.PROGRAM, "-D", os.path.join(places.EXAMPLES, "DOOR.SYS")],
                    env=dict(board.env, ZQN_COM1="telnet:%d" % port, ZQN_CONSOLE="none"),
                    cwd=board.game)
        caller = LineCaller.telnet_to(port)
        self.addCleanup(caller.hang_up)
        self.play(board, caller, "Sample Caller")

    def raw_caller_of_the_board(self, encoding="cp437"):
        """A caller whose connection the board bridges to the door without telnet (the
        board has done that part): the caller's end and the board's end."""
        ours, theirs = socket.socketpair()
        self.addCleanup(theirs.close)
        caller = LineCaller(ours.fileno(), owner=ours, encoding=encoding)
        self.addCleanup(caller.hang_up)
        return caller, theirs

    def door_connects_to(self, board, listener, encoding="cp437"):
        """The board's listening socket takes the door's connection: the caller on it."""
        listener.settimeout(20)
        conn, _ = listener.accept()
        caller = LineCaller(conn.fileno(), owner=conn, encoding=encoding)
        self.addCleanup(caller.hang_up)
        return caller

    def test_synchronet_native_door_on_the_standard_streams(self):
        # DOOR32.SYS in the node's directory, %n with its trailing slash, the caller on a
        # terminal of the board's whose descriptor the drop file gives.
        board = Board(self)
        write_door32(board.node, 0, "Sync Caller")
        caller = self.caller_on_a_pty(board, [board.script("zarquin-synchronet.sh"), board.node + "/"],
                                      encoding="utf-8")
        self.play(board, caller, "Sync Caller")

    def test_mystic_door32_with_the_callers_socket(self):
        board = Board(self)
        caller, conn = self.caller_on_a_socket(encoding="utf-8")
        write_door32(board.node, conn.fileno(), "Mystic Caller")
        board.start([board.script("zarquin-mystic.sh"), board.node + "/"], pass_fds=[conn.fileno()])
        conn.close()
        self.play(board, caller, "Mystic Caller")

    def test_enigma_on_the_standard_streams(self):
        board = Board(self)
        path = write_door_sys(board.node, "Enigma Caller")
        caller = self.caller_on_a_pty(board, [board.script("zarquin-enigma.sh"), path])
        self.play(board, caller, "Enigma Caller")

    def test_enigma_with_a_socket_it_listens_on(self):
        board = Board(self)
        path = write_door_sys(board.node, "Enigma Socket Caller")
        listener = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(listener.close)
        board.start([board.script("zarquin-enigma-socket.sh"), path, str(listener.getsockname()[1])])
        caller = self.door_connects_to(board, listener, encoding="utf-8")
        self.play(board, caller, "Enigma Socket Caller")

    def test_wwiv_chain_with_a_socket_it_listens_on(self):
        board = Board(self)
        path = write_chain_txt(board.node, "Wwiv Caller", 3600)
        listener = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(listener.close)
        board.start([board.script("zarquin-wwiv.sh"), path, str(listener.getsockname()[1])])
        caller = self.door_connects_to(board, listener)
        self.play(board, caller, "Wwiv Caller")

    def test_wwiv_chain_on_the_standard_streams(self):
        board = Board(self)
        path = write_chain_txt(board.node, "Wwiv Caller", 3600)
        caller = self.caller_on_a_pty(board, [board.script("zarquin-wwiv.sh"), path], encoding="utf-8")
        self.play(board, caller, "Wwiv Caller")

    def test_talisman_door_on_the_standard_streams(self):
        board = Board(self)
        write_door32(board.node, -1, "Talisman Caller", crlf=True)
        caller = self.caller_on_a_pty(board, [board.script("zarquin-talisman.sh"), board.node])
        self.play(board, caller, "Talisman Caller")

    def test_magicka_door_with_the_node_and_a_raw_socket(self):
        board = Board(self)
        node_dir = os.path.join(board.node, "node3")
        os.mkdir(node_dir)
        write_door_sys(node_dir, "Magicka Caller")
        caller, theirs = self.raw_caller_of_the_board(encoding="utf-8")
        board.start([board.script("zarquin-magicka.sh"), "3", str(theirs.fileno())],
                    pass_fds=[theirs.fileno()],
                    env=dict(board.env, ZARQUIN_NODES=os.path.join(board.node, "node")))
        theirs.close()
        self.play(board, caller, "Magicka Caller")

    def test_an_ssh_node(self):
        # sshd gives the session a terminal of its own and runs the ForceCommand there.
        board = Board(self)
        env = dict(board.env, ZARQUIN_NAME="Ssh Caller", SSH_CONNECTION="127.0.0.1 50000 127.0.0.1 22")
        caller = self.caller_on_a_pty(board, [board.script("zarquin-ssh.sh")], encoding="utf-8", env=env)
        self.play(board, caller, "Ssh Caller")

    def test_the_readme_shows_the_scripts_as_they_ship(self):
        with open(os.path.join(places.ROOT, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        scripts = [n for n in sorted(os.listdir(places.EXAMPLES)) if n.endswith(".sh")]
        self.assertEqual(len(scripts), 13)
        for name in scripts:
            with open(os.path.join(places.EXAMPLES, name), encoding="utf-8") as f:
                self.assertIn("`examples/%s`:\n\n```sh\n%s```" % (name, f.read()), readme, name)


if __name__ == "__main__":
    unittest.main()
