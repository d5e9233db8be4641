"""Each kind of board runs the launch script that examples/ ships (the very file the README
shows), with the board played by a small simulation here: a launcher that runs the door on
a pseudo-terminal of its own, a board that hands over the caller's socket with a DOOR.SYS, one
that writes a DOOR32.SYS naming the socket, an inetd-style telnet node, and a serial line (a
pseudo-terminal standing in for the modem's device). The caller is a terminal emulator that
answers the door's ANSI probe, and plays a whole short game: title, one question answered
right, quit, the top ten."""
import fcntl
import os
import re
import shutil
import socket
import subprocess
import tempfile
import termios
import time
import unittest

from zqnterm import (LineCaller, PROGRAM, VIRTUAL_START, free_port, read_questions, scratch_dir,
                     set_window, unpack_user, write_door_sys)

EXAMPLES = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", "examples"))
CATEGORY_CELLS = {1: (12, 34), 2: (12, 62), 3: (13, 34), 4: (13, 62), 5: (14, 34), 6: (14, 62)}
KEYS = {1: "p", 2: "f", 3: "s", 4: "c", 5: "n", 6: "g"}


def door32_lines(handle, name, comm_type=2, node=1):
    return [str(comm_type), str(handle), "38400", "Harbour Lights BBS 2.4", "17", name, name.split()[0],
            "50", "45", "1", str(node)]


def write_door32(directory, lines, crlf=False):
    path = os.path.join(directory, "door32.sys")
    with open(path, "w", newline="") as f:
        f.write(("\r\n" if crlf else "\n").join(lines) + ("\r\n" if crlf else "\n"))
    return path


class Board:
    """The game's directory and a node directory, and the environment a board's node gives
    the script: the game's directory, the door on the PATH, the machine's virtual clock."""

    def __init__(self, test):
        self.test = test
        self.game = scratch_dir()
        self.node = tempfile.mkdtemp(prefix="zqn-e2e-node-")
        test.addCleanup(shutil.rmtree, self.game, True)
        test.addCleanup(shutil.rmtree, self.node, True)
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("ZQN_")}
        self.env.update(ZARQUIN_DIR=self.game, ZQN_CLOCK="virtual:" + VIRTUAL_START, LANG="C.UTF-8",
                        PATH=os.path.dirname(os.path.abspath(PROGRAM)) + os.pathsep + os.environ["PATH"])
        self.stderr = os.path.join(self.node, "stderr.txt")
        self.proc = None

    def script(self, name):
        return os.path.join(EXAMPLES, name)

    def start(self, argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, pass_fds=(),
              controlling=None, env=None, cwd=None):
        """Runs `argv` as the board runs a door: in the node's directory (a launch script goes
        to the game's own) unless `cwd` is given."""
        def prepare():
            os.setsid()
            if controlling is not None:  # the node's terminal, as a board's pty launcher gives it
                fcntl.ioctl(controlling, termios.TIOCSCTTY, 0)
        with open(self.stderr, "ab") as err:
            self.proc = subprocess.Popen(argv, cwd=cwd or self.node, env=env or self.env, stdin=stdin,
                                         stdout=stdout, stderr=err, pass_fds=tuple(pass_fds),
                                         preexec_fn=prepare, close_fds=True)
        self.test.addCleanup(self.kill)
        return self.proc

    def kill(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(5)

    def wait(self, caller, timeout=20):
        deadline = time.time() + timeout
        while self.proc.poll() is None and time.time() < deadline:
            caller.pump(0.02)
        caller.read_ready()
        if self.proc.poll() is None:
            self.kill()
        return self.proc.returncode


def pty_for_caller():
    """A pseudo-terminal: the caller's end (master) and the door's (slave), echo off until the
    door puts it in raw mode itself."""
    master, slave = os.openpty()
    set_window(slave)
    attrs = termios.tcgetattr(slave)
    attrs[3] &= ~termios.ECHO
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    return master, slave


def offered(screen):
    values = {}
    for cat, (row, col) in CATEGORY_CELLS.items():
        text = screen.row(row)[col - 1:col + 2]
        if text.strip() in ("50", "100", "200"):
            values[cat] = int(text)
    return values


class BoardStyles(unittest.TestCase):
    def play(self, board, caller, name):
        """A whole short game as the caller; then the door's exit code and the files."""
        caller.wait_for(r"Press \[Enter\] to Continue:", timeout=20)
        self.assertIsNotNone(caller.probe_at, "the door asked the terminal for ANSI")
        self.assertNotIn("Zarquin 2.13", caller.screen.row(24) + caller.screen.row(25))  # no status bar
        caller.send("\r")
        caller.wait_for(r"S C O R E")
        caller.send("s")
        deadline = time.time() + 10
        while not offered(caller.screen) and time.time() < deadline:
            caller.pump(0.02)
        values = offered(caller.screen)
        self.assertTrue(values, caller.screen.text())
        cat = sorted(values)[0]
        caller.send(KEYS[cat])
        caller.wait_for(r"\*")
        caller.send(read_questions(cat)[0][1] + "\r")
        caller.wait_for(r"Keep this answer \(Y/N\)\?")
        caller.send("y")
        deadline = time.time() + 10
        while caller.screen.row(9)[34:44].strip() != str(values[cat]) and time.time() < deadline:
            caller.pump(0.02)
        self.assertEqual(caller.screen.row(9)[34:44].strip(), str(values[cat]), caller.screen.text())
        caller.send("q")
        caller.wait_for(r"T o p")
        caller.wait_for(re.escape(name))
        caller.wait_for(r"Press \[Enter\] to Continue:")
        caller.send("\r")
        code = board.wait(caller)
        with open(board.stderr, "rb") as f:
            self.assertEqual(code, 0, f.read())
        names = set(os.listdir(board.game))
        self.assertNotIn("inuse.flg", names)
        self.assertFalse({"data%d.dat" % n for n in range(1, 7)} & names)
        with open(os.path.join(board.game, "userbase.dat"), "rb") as f:
            rec = unpack_user(f.read()[:107])
        self.assertEqual((rec["used"], rec["name"], rec["score"]), (1, name, values[cat]))

    def test_stdio_on_a_pseudo_terminal(self):
        board = Board(self)
        write_door_sys(board.node, "Pty Caller")
        master, slave = pty_for_caller()
        board.start([board.script("zarquin-stdio.sh"), os.path.join(board.node, "DOOR.SYS")],
                    stdin=slave, stdout=slave, controlling=slave)
        os.close(slave)
        caller = LineCaller(master)
        self.addCleanup(caller.hang_up)
        self.play(board, caller, "Pty Caller")

    def test_a_handed_over_socket(self):
        board = Board(self)
        write_door_sys(board.node, "Socket Caller")
        listener = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(listener.close)
        caller = LineCaller.telnet_to(listener.getsockname()[1])
        self.addCleanup(caller.hang_up)
        conn, _ = listener.accept()
        board.start([board.script("zarquin-socket.sh"), os.path.join(board.node, "DOOR.SYS"),
                     str(conn.fileno())], pass_fds=[conn.fileno()])
        conn.close()  # the door has its own copy now
        self.play(board, caller, "Socket Caller")

    def test_door32_sys_with_the_socket_as_its_handle(self):
        board = Board(self)
        listener = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(listener.close)
        caller = LineCaller.telnet_to(listener.getsockname()[1])
        self.addCleanup(caller.hang_up)
        conn, _ = listener.accept()
        path = write_door32(board.node, door32_lines(conn.fileno(), "Handle Caller"))
        board.start([board.script("zarquin-door32.sh"), path], pass_fds=[conn.fileno()])
        conn.close()
        self.play(board, caller, "Handle Caller")

    def test_door32_sys_with_the_caller_on_the_standard_streams(self):
        # A board that writes comm type 0 and handle -1 and runs the door on a pty of its own.
        board = Board(self)
        path = write_door32(board.node, door32_lines(-1, "Streams Caller", comm_type=0), crlf=True)
        master, slave = pty_for_caller()
        board.start([board.script("zarquin-door32.sh"), path], stdin=slave, stdout=slave,
                    controlling=slave)
        os.close(slave)
        caller = LineCaller(master)
        self.addCleanup(caller.hang_up)
        self.play(board, caller, "Streams Caller")

    def test_door32_sys_on_the_callers_terminal_keeps_the_sysop_screen_off_it(self):
        # Without ZQN_CONSOLE=none: the sysop's console would be the controlling terminal, which
        # the drop file turns out to give to the caller. The caller sees the door alone.
        board = Board(self)
        path = write_door32(board.node, door32_lines(-1, "Terminal Caller"))
        master, slave = pty_for_caller()
        env = dict(board.env, TERM="xterm-256color")
        found = termios.tcgetattr(slave)
        board.start([PROGRAM, "-D", path], stdin=slave, stdout=slave, controlling=slave, env=env,
                    cwd=board.game)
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
        listener = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(listener.close)
        caller = LineCaller.telnet_to(listener.getsockname()[1])
        self.addCleanup(caller.hang_up)
        conn, _ = listener.accept()
        board.start([board.script("zarquin-telnetd.sh")], stdin=conn, stdout=conn,
                    env=dict(board.env, ZARQUIN_GUEST="Guest Player"))
        conn.close()
        self.play(board, caller, "Guest Player")

    def test_a_serial_line(self):
        board = Board(self)
        write_door_sys(board.node, "Modem Caller", com="COM1:", rate=2400)
        master, slave = pty_for_caller()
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
        board.start([PROGRAM, "-D", os.path.join(EXAMPLES, "DOOR.SYS")],
                    env=dict(board.env, ZQN_COM1="telnet:%d" % port, ZQN_CONSOLE="none"),
                    cwd=board.game)
        caller = LineCaller.telnet_to(port)
        self.addCleanup(caller.hang_up)
        self.play(board, caller, "Sample Caller")

    def test_the_readme_shows_the_scripts_as_they_ship(self):
        with open(os.path.join(EXAMPLES, "..", "README.md"), encoding="utf-8") as f:
            readme = f.read()
        scripts = [n for n in sorted(os.listdir(EXAMPLES)) if n.endswith(".sh")]
        self.assertEqual(len(scripts), 5)
        for name in scripts:
            with open(os.path.join(EXAMPLES, name), encoding="utf-8") as f:
                self.assertIn("`examples/%s`:\n\n```sh\n%s```" % (name, f.read()), readme, name)


if __name__ == "__main__":
    unittest.main()
