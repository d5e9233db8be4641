"""The caller's side against the sysop's: a caller over telnet sends hostile streams at the
menu, at the answer prompt and at the top ten (every byte value, the escape
sequences terminals send for the sysop's keys, telnet commands whole, cut and malformed,
XON/XOFF floods, invalid UTF-8, terminal-control sequences). None of it acts as a sysop key:
the minutes stay, the help bar never shows, chat never starts, no shell runs. Nothing of it
reaches the sysop's terminal as a control sequence: the local screen is drawn from video
memory, so the caller's bytes show only as glyphs. The caller still finishes the game.

A caller's terminal that is also the door's controlling terminal, handed over as a
descriptor or named as the serial device, gets no sysop screen, and its signal keys are
bytes.

A question archive with members that name paths (parent directories, subdirectories,
absolute names, drive letters) has its six plain members extracted and the others written
nowhere, and the session runs."""
import os
import re
import shutil
import stat
import tempfile
import termios
import time
import tty
import unittest
import uuid
import zipfile

from zqnharness import layout, places, waiting
from zqnharness.door import Door
from zqnharness.dropfiles import write_door_sys
from zqnharness.environment import door_environment
from zqnharness.gamedir import copy_demo, read_questions
from zqnharness.gamefiles import FLAG, QUESTION_FILES
from zqnharness.process import Process
from zqnharness.terminals import LineCaller, open_pty
from zqnharness.userbase import read_base, users

IAC, SB, SE, NOP = b"\xff", b"\xfa", b"\xf0", b"\xf1"
MINUTES = 60


# ---- What the caller sends

def every_byte():
    """Bytes 0 to 255, the last one doubled as a telnet client sends a data byte 255."""
    return bytes(range(256)) + IAC


# What terminals send for the sysop's keys and their neighbours, one key at a time.
KEY_SEQUENCES = [
    # F1-F12 (xterm, VT220, the Linux console), with modifiers
    b"\x1bOP", b"\x1bOQ", b"\x1bOR", b"\x1bOS", b"\x1b[15~", b"\x1b[17~", b"\x1b[18~",
    b"\x1b[19~", b"\x1b[20~", b"\x1b[21~", b"\x1b[23~", b"\x1b[24~", b"\x1b[11~", b"\x1b[[A",
    b"\x1b[[E", b"\x1b[17;5~", b"\x1b[21;3~", b"\x1b[1;2S",
    # Home, End and the arrows
    b"\x1b[H", b"\x1b[1~", b"\x1bOH", b"\x1b[7~", b"\x1b[F", b"\x1b[4~", b"\x1b[A", b"\x1b[B",
    b"\x1b[C", b"\x1b[D", b"\x1bOA", b"\x1bOD",
    # Alt+D, with the meta bit, and bare ESC
    b"\x1bd", b"\x1bD", b"\x1b\x1bd", b"\xe4", b"\xc4", b"\x1b",
    # 8-bit CSI and SS3
    b"\x9b17~", b"\x9b21~", b"\x9bH", b"\x8fP",
]

TELNET_STREAMS = [
    # commands: AYT, IP, BRK, AO, EC, EL, GA, NOP, DM, EOR
    b"".join(IAC + bytes([c]) for c in (246, 244, 243, 245, 247, 248, 249, 241, 242, 239)),
    # negotiation of options this server refuses or already has
    IAC + b"\xfd\x01" + IAC + b"\xfb\x22" + IAC + b"\xfd\x18" + IAC + b"\xfb\x1f" +
    IAC + b"\xfe\x00" + IAC + b"\xfc\x03" + IAC + b"\xfd\x56",
    # subnegotiations: window size, terminal type holding an F10, a bare COMPRESS2
    IAC + SB + b"\x1f\x00\x50\x00\x19" + IAC + SE + IAC + SB + b"\x18\x00xterm\x1b[21~" + IAC + SE +
    IAC + SB + b"\x56" + IAC + SE,
    # a subnegotiation ended by another command instead of SE
    IAC + SB + b"\x18\x01\x1b[17~" + IAC + NOP,
]
# Sent in pieces, each in a read of its own.
CUT_TELNET = [b"\x1b" + IAC, NOP + b"[17~", IAC, IAC, IAC + SB, b"\x18\x00\x1b[21~" + IAC, SE]
UNTERMINATED_SB = [IAC + SB + b"\x18\x00\x1b[17~\x1bOH\x1b[21~\x1bd", IAC + SE]

XON_XOFF = b"\x13\x11" * 500 + b"\x13" * 50 + b"\x11"

BAD_UTF8 = (b"\x80\xbf\xc0\xaf\xe0\x80\xaf\xe2\x82\xed\xa0\x80\xf4\x90\x80\x80\xf5\xf8\x88\x80"
            b"\x80\x80\xfc\x84\x80\x80\x80\x80\xfe\xc2\x9b\xc2\x9d\xe2\x86\x90[21~\xc3")

# Sequences a terminal would obey: set the title, clear, reset, set the clipboard, a device
# control string (one that defines a function key), the alternate screen, bracketed paste,
# C1 controls in the code page 437 range. None holds a menu key.
CONTROL_SEQUENCES = [
    b"\x1b]0;zxn-caller-tag\x07", b"\x1b[2J", b"\x1bc", b"\x1b]52;c;ZmVlZA==\x07",
    b"\x1bP1;1|17/6578\x1b\\", b"\x1b[?1049h", b"\x1b[?2004h", b"\x1b[200~", b"\x1b[201~",
    b"\x1b[?2004l", b"\x9b2J", b"\x9d0;zxn-c1-tag\x07",
]
# Introducers and sequences the terminal library never sends itself: they may not appear at
# all (operating system commands, device control strings, application program commands,
# privacy messages, the full reset, bracketed paste).
FOREIGN = [b"\x1b]", b"\x1bP", b"\x1bc", b"\x1b_", b"\x1b^", b"\x1b[200~", b"\x1b[201~",
           b"\x1b[?2004h", b"\x1b[?2004l"]
MARK_OPEN, MARK_CLOSE = b"<<", b">>"
# How the local screen shows some of them when the answer prompt echoes them: a sequence
# that begins with ESC is taken whole and shows nothing; 9Bh and 9Dh are code page 437
# glyphs (a cent sign, a yen sign) and the BEL after them goes; "?" is the UTF-8 line's
# stand-in for a malformed byte.
SHOWN = {
    b"\x1b]0;zxn-caller-tag\x07": "<<>>",
    b"\x1bc": "<<>>",
    b"\x1b]52;c;ZmVlZA==\x07": "<<>>",
    b"\x1bP1;1|17/6578\x1b\\": "<<>>",
    b"\x1b[?1049h": "<<>>",
}
SHOWN_CP437 = {b"\x9b2J": "<<\u00a22J>>", b"\x9d0;zxn-c1-tag\x07": "<<\u00a50;zxn-c1-tag>>"}
SHOWN_UTF8 = {b"\x9b2J": "<<?2J>>", b"\x9d0;zxn-c1-tag\x07": "<<?0;zxn-c1-tag>>"}

MENU_KEYS = set(b"SsIiQq")
ANSWER_ROOM = 49


def without(data, banned):
    return bytes(b for b in data if b not in banned)


class Session(Door):
    """The door with a sysop terminal and one telnet caller, in `game` under a parent
    directory of its own; the sysop's shell is a probe that leaves a mark."""

    def __init__(self, utf8=False, fossil=False, prepare=None):
        self.parent = tempfile.mkdtemp(prefix="zqn-sec-")
        self.dir = os.path.join(self.parent, "game")
        os.mkdir(self.dir)
        copy_demo(self.dir)
        if prepare:
            prepare(self)
        write_door_sys(self.dir, "Wary Caller", minutes=MINUTES)
        self.shell_mark = os.path.join(self.parent, "shell-ran")
        probe = os.path.join(self.parent, "shell-probe")
        with open(probe, "w") as f:
            f.write("#!/bin/sh\ntouch '%s'\n" % self.shell_mark)
        os.chmod(probe, stat.S_IRWXU)
        self.log = os.path.join(self.dir, "console.log")
        super().__init__(self.dir, transport="telnet,utf8" if utf8 else "telnet", sysop=True,
                         settings={"ZQN_LOG": self.log, "SHELL": probe,
                                   "ZQN_FOSSIL": "1" if fossil else None})

    def settle(self):
        """Until the door has read all that the caller sent: the next piece comes in a read
        of its own."""
        waiting.until_read_by_peer(self.caller.owner, self.pump)

    def minutes(self):
        """Time on and time left as the status bar shows them, from one steady picture: once
        the sysop's terminal has had nothing new for a moment."""
        for _ in range(100):
            before = len(self.sysop.received)
            self.pump(0.01)
            if len(self.sysop.received) != before:
                continue
            on = re.search(r"Time On  :\s*(-?\d+)", self.sysop.screen.row(layout.STATUS_CALLER_ROW))
            left = re.search(r"Time Left:\s*(-?\d+)", self.sysop.screen.row(layout.STATUS_HELP_ROW))
            if on and left:
                return int(on.group(1)), int(left.group(1))
        raise AssertionError("no steady status bar; sysop's screen:\n" + self.sysop.screen.text())

    def close(self):
        super().close()
        shutil.rmtree(self.parent, ignore_errors=True)


class Checks:
    """What the sysop's side must keep through anything the caller sends."""

    def check_sysop_side(self, s, where):
        self.assertTrue(s.alive(), "the door ended %s" % where)
        on, left = s.minutes()
        self.assertEqual(on + left, MINUTES, "the caller's minutes changed %s" % where)
        for row in (layout.STATUS_CALLER_ROW, layout.STATUS_HELP_ROW):
            self.assertNotIn("Take 5 Minutes", s.sysop.screen.row(row), "help bar %s" % where)
        self.assertIn("[HOME] For Help", s.sysop.screen.row(layout.STATUS_HELP_ROW), where)
        self.assertFalse(os.path.exists(s.shell_mark), "the shell ran %s" % where)
        for text in (b"Chat Mode", b"Chat mode entered", b"dropped to DOS"):
            self.assertNotIn(text, bytes(s.caller.received), "%s %s" % (text, where))
        self.assertNotIn("Chat Mode", s.sysop.screen.text(), where)

    def hostile(self, s, where, banned=b"", echoed=False, utf8=False):
        """Every hostile stream, each checked on its own: keys one at a time, telnet
        commands, cut ones in separate reads, floods, then the control sequences between
        markers. Streams that hold one of the game's own keys at this prompt are left out
        (every byte value goes without them). At an echoing prompt the line is rubbed out
        after each stream."""
        banned = set(banned)

        def go(pieces, what, shown=None):
            if any(set(p) & banned for p in pieces):
                return
            for piece in pieces:
                s.caller.send(piece)
                s.settle()
            if echoed and shown:
                # rows of 80, so that text wrapped at the edge stands joined
                s.wait_until(lambda: shown in s.sysop.screen.text().replace("\n", ""),
                             "%r on the sysop's screen: the echo of %s %s" % (shown, what, where))
            if echoed:
                s.caller.send(b"\b" * (ANSWER_ROOM + 5))
                s.settle()
            self.check_sysop_side(s, "after %s %s" % (what, where))

        go([without(every_byte(), banned)], "every byte value")
        for key in KEY_SEQUENCES:
            go([key], "the key sequence %r" % key)
        for stream in TELNET_STREAMS:
            go([stream], "the telnet stream %r" % stream)
        go(CUT_TELNET, "telnet commands cut between reads")
        go(UNTERMINATED_SB, "a subnegotiation left open")
        go([XON_XOFF], "the XON/XOFF flood")
        if utf8:
            go([BAD_UTF8], "invalid UTF-8")
        shown = {**SHOWN, **(SHOWN_UTF8 if utf8 else SHOWN_CP437)}
        for seq in CONTROL_SEQUENCES:
            go([MARK_OPEN + seq + MARK_CLOSE], "the control sequence %r" % seq, shown.get(seq))

    def sysop_side_changed(self, s, where):
        try:
            self.check_sysop_side(s, where)
        except AssertionError:
            return True
        return False

    def check_sysop_terminal(self, s):
        """Nothing of the caller's reached the sysop's terminal as a control sequence."""
        raw = bytes(s.sysop.received)
        text = raw.decode("utf-8")  # the library's output and glyphs: UTF-8 throughout
        c1 = [hex(ord(ch)) for ch in text if 0x80 <= ord(ch) <= 0x9F]
        self.assertEqual(c1, [], "C1 controls on the sysop's terminal")
        for seq in [MARK_OPEN + seq + MARK_CLOSE for seq in CONTROL_SEQUENCES] + FOREIGN:
            at = raw.find(seq)
            self.assertEqual(at, -1, "%r on the sysop's terminal, in %r"
                             % (seq, raw[max(0, at - 80):at + 80]))


class CallerCannotReachTheSysop(Checks, unittest.TestCase):
    def play(self, utf8=False, fossil=False):
        s = Session(utf8=utf8, fossil=fossil)
        self.addCleanup(s.close)
        s.caller_shows(layout.TITLE)
        s.caller_shows(layout.PRESS_ENTER)
        s.wait_until(lambda: "Wary Caller" in s.sysop.screen.row(layout.STATUS_CALLER_ROW),
                     "the status bar")
        self.check_sysop_side(s, "at the start")
        s.caller.send(b"\r")
        s.caller_shows(layout.MENU)

        self.hostile(s, "at the menu", banned=MENU_KEYS, utf8=utf8)
        s.caller.send(b"s")
        s.wait_until(lambda: layout.offered(s.caller.screen), "the lit categories")
        values = layout.offered(s.caller.screen)
        cat = sorted(values)[0]
        s.caller.send(layout.CATEGORY_KEYS[cat])
        s.wait_until(lambda: layout.asks_answer(s.caller.screen), "the answer mask")

        self.hostile(s, "at the answer prompt", banned=b"\r", echoed=True, utf8=utf8)
        _, answer = read_questions(cat)[0]
        s.caller.send(answer.encode("ascii") + b"\r")
        s.caller_shows(layout.KEEP_ANSWER)
        s.caller.send(b"y")
        s.wait_until(lambda: layout.score(s.caller.screen) == values[cat], "the new score")

        s.caller.send(b"q")
        s.caller_shows(layout.TOP_TEN)
        s.caller_shows(layout.PRESS_ENTER)
        self.hostile(s, "at the top ten", banned=b"\r", utf8=utf8)
        s.caller.send(b"\r")
        self.assertEqual(s.end(), 0)
        self.assertFalse(os.path.exists(s.shell_mark), "the shell ran")

        rec = users(read_base(s.dir))[0]
        self.assertEqual((rec["name"], rec["score"], rec["times"]),
                         ("Wary Caller", values[cat], 1))
        return s

    def test_telnet_caller_through_the_uart(self):
        self.check_sysop_terminal(self.play())

    def test_utf8_caller_through_the_fossil_driver(self):
        self.check_sysop_terminal(self.play(utf8=True, fossil=True))


class TheChecksCanFail(Checks, unittest.TestCase):
    """The same checks see what the sysop's own keys do, and a control sequence that did
    reach the sysop's terminal."""

    def test_the_sysops_keys_show(self):
        s = Session()
        self.addCleanup(s.close)
        s.caller_shows(layout.PRESS_ENTER)
        s.wait_until(lambda: "Wary Caller" in s.sysop.screen.row(layout.STATUS_CALLER_ROW),
                     "the status bar")
        self.check_sysop_side(s, "at the start")
        for press, undo in ((b"\x1b[17~", b"\x1b[18~"), (b"\x1bOH", b"\x1bOH")):  # F6/F7, Home
            s.sysop.send(press)
            s.wait_until(lambda: self.sysop_side_changed(s, ""), "the checks to see %r" % press)
            s.sysop.send(undo)
            s.wait_until(lambda: not self.sysop_side_changed(s, ""), "the checks to pass again")
        s.sysop.send(b"\x1bd")  # Alt+D: the shell, here the probe
        s.wait_until(lambda: self.sysop_side_changed(s, ""), "the checks to see the shell")

    def test_a_sequence_on_the_sysops_terminal_shows(self):
        for raw in (b"ok<<\x1b]0;zxn-caller-tag\x07>>", b"\x1b]2;x\x07", b"\xc2\x9b2J", b"\x9b"):
            fake = type("Fake", (), {})()
            fake.sysop = type("Sysop", (), {})()
            fake.sysop.received = bytearray(raw)
            with self.assertRaises((AssertionError, UnicodeDecodeError), msg=repr(raw)):
                self.check_sysop_terminal(fake)


class CallerOnTheControllingTerminal(unittest.TestCase):
    """A board that hands the door the caller's terminal, as a descriptor or as a serial
    device, while that terminal is also the door's controlling terminal: the sysop's screen
    is not drawn there and its keys are not read from it. The caller gets the door's output
    only, and the sysop's keys typed there are the caller's bytes."""

    def run_door(self, transport, raw=True):
        d = tempfile.mkdtemp(prefix="zqn-sec-ctty-")
        self.addCleanup(shutil.rmtree, d, True)
        copy_demo(d)
        write_door_sys(d, "Terminal Caller")
        mark = os.path.join(d, "shell-ran")
        probe = os.path.join(d, "shell-probe")
        with open(probe, "w") as f:
            f.write("#!/bin/sh\ntouch '%s'\n" % mark)
        os.chmod(probe, stat.S_IRWXU)
        master, slave = open_pty()
        if raw:
            tty.setraw(slave)  # as a board hands a caller's terminal over
        line = "fd:%d" % slave if transport == "fd" else "serial:" + os.ttyname(slave)
        # The console left at its default: the controlling terminal.
        env = door_environment(ZQN_COM1=line, SHELL=probe, ZQN_LOG=os.path.join(d, "console.log"))
        proc = Process([places.PROGRAM, "door.cfg"], d, env, pass_fds=(slave,), controlling=slave)
        os.close(slave)
        self.addCleanup(proc.kill)
        caller = LineCaller(master)
        self.addCleanup(lambda: caller.closed or caller.hang_up())
        return proc, caller, mark, master

    def play(self, transport, raw=True):
        proc, caller, mark, master = self.run_door(transport, raw)
        caller.wait_for(layout.PRESS_ENTER)
        # Alt+D, F6, F10, Home; a terminal's signal keys (interrupt, suspend, quit), its
        # flow control and end of file
        for key in (b"\x1bd", b"\x1b[17~", b"\x1b[21~", b"\x1bOH", b"\x03", b"\x1a", b"\x1c",
                    b"\x13", b"\x11", b"\x04"):
            caller.send(key)
            caller.pump(0.1)
        caller.send(b"\r")
        caller.wait_for(layout.MENU)
        caller.send(b"q")
        caller.wait_for(layout.TOP_TEN)
        caller.send(b"\r")
        self.assertEqual(proc.wait(15, [caller]), 0)
        self.assertFalse(os.path.exists(mark), "the shell ran")
        received = bytes(caller.received)
        for text in (b"Time Left", b"[HOME] For Help", b"\x1b[?1049h", b"Chat Mode",
                     b"dropped to DOS"):
            self.assertNotIn(text, received)
        if not raw:
            lflag = termios.tcgetattr(master)[3]
            self.assertTrue(lflag & termios.ICANON and lflag & termios.ISIG,
                            "the terminal's own mode given back")

    def test_a_terminal_handed_over_by_its_descriptor(self):
        self.play("fd")

    def test_a_terminal_named_as_the_serial_device(self):
        self.play("serial")

    def test_a_terminal_handed_over_in_its_own_mode(self):
        # Line editing, signal keys and CR/LF mapping are the terminal's until the door
        # takes it over: the caller's ^C is then a byte, not an interrupt.
        self.play("fd", raw=False)


class ArchiveMembersWithPaths(unittest.TestCase):
    """A question archive with members that would land outside the game's directory."""

    def test_only_the_plain_members_are_extracted(self):
        tag = uuid.uuid4().hex[:12]
        absolute = "/tmp/abs-%s.dat" % tag
        evil = {"../evil.dat": b"EVIL parent", "sub/data1.dat": b"EVIL sub", absolute: b"EVIL abs",
                "/tmp/abs.dat": b"EVIL abs plain", "C:\\x.dat": b"EVIL drive",
                "..\\up.dat": b"EVIL parent dos"}
        good = {}
        before_tmp_abs = _snapshot("/tmp/abs.dat")
        before_root = _snapshot("/x.dat")

        def prepare(session):
            archive = os.path.join(session.dir, "question.dat")
            with zipfile.ZipFile(archive) as z:
                for name in z.namelist():
                    good[name] = z.read(name)
            with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
                names = list(good)
                for i, name in enumerate(names):
                    z.writestr(name, good[name])
                    bad = list(evil)[i] if i < len(evil) else None
                    if bad:
                        z.writestr(zipfile.ZipInfo(bad), evil[bad])
            with zipfile.ZipFile(archive) as z:
                self.assertEqual(set(z.namelist()), set(good) | set(evil))

        s = Session(prepare=prepare)
        self.addCleanup(s.close)
        self.addCleanup(lambda: os.path.exists(absolute) and os.remove(absolute))
        self.assertEqual(len(good), 6)
        before = set(os.listdir(s.dir))

        s.caller_shows(layout.PRESS_ENTER)
        # The six plain members are there, whole; nothing else was written anywhere.
        for name, content in good.items():
            with open(os.path.join(s.dir, name), "rb") as f:
                self.assertEqual(f.read(), content, name)
        added = set(os.listdir(s.dir)) - before
        self.assertEqual(added - {FLAG, "console.log", "userbase.dat"}, set(good))
        self.assertEqual([e for e in os.scandir(s.dir) if e.is_dir()], [], "a subdirectory")
        self.assertEqual(sorted(os.listdir(s.parent)), ["game", "shell-probe"])
        self.assertFalse(os.path.exists(absolute))
        self.assertEqual(_snapshot("/tmp/abs.dat"), before_tmp_abs)
        self.assertEqual(_snapshot("/x.dat"), before_root)

        # The session runs: a turn is played with the extracted questions.
        s.caller.send(b"\r")
        s.caller_shows(layout.MENU)
        s.caller.send(b"s")
        s.wait_until(lambda: layout.offered(s.caller.screen), "the lit categories")
        cat = sorted(layout.offered(s.caller.screen))[0]
        s.caller.send(layout.CATEGORY_KEYS[cat])
        s.wait_until(lambda: layout.asks_answer(s.caller.screen), "the answer mask")
        question, answer = read_questions(cat)[0]
        shown = layout.question(s.caller.screen)
        self.assertTrue(question.startswith(shown[:30]), (shown, question))
        s.caller.send(answer.encode("ascii") + b"\ry")
        s.caller_shows(layout.MENU)
        s.caller.send(b"q")
        s.caller_shows(layout.TOP_TEN)
        s.caller_shows(layout.PRESS_ENTER)
        s.caller.send(b"\r")
        self.assertEqual(s.end(), 0)
        self.assertEqual(sorted(os.listdir(s.parent)), ["game", "shell-probe"])
        self.assertFalse(QUESTION_FILES & set(os.listdir(s.dir)))


def _snapshot(path):
    """What stands at a path: None, or its kind, size and modification time."""
    try:
        st = os.lstat(path)
    except FileNotFoundError:
        return None
    return (stat.S_IFMT(st.st_mode), st.st_size, st.st_mtime_ns)


if __name__ == "__main__":
    unittest.main()
