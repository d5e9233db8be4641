"""The sysop's terminal end to end: a real pseudo-terminal (TERM=xterm-256color, UTF-8) read by
a terminal emulator, and a small DOS program on the machine (tty_probe) that shows each key
the BIOS gives it as its key word, with the count of keys and the BIOS clock's ticks since
the first. The cursor, editing and function keys as terminals send them, escape sequences the
terminal library does not know, a paste longer than the BIOS keyboard buffer, the colour and
the monochrome adapter's rendering, the code page 437 glyphs, and a terminal too small for the
screen, then made large enough again."""
import fcntl
import os
import re
import struct
import termios
import unittest

from zqnharness.door import Door
from zqnharness.gamedir import game_directory
from zqnharness.screens import COLUMNS, ROWS

PROBE = os.environ.get("ZQN_TTY_PROBE",
                       os.path.join(os.path.dirname(__file__), "..", "..", "build", "tests", "tty_probe"))
F10 = b"\x1b[21~"
STATUS_ROW = 10  # "keys=N ticks=T last=XXXX"
ATTRIBUTE_ROW = 3  # the cells of attributes 07 70 01 00 0F 87 1E 4F 08, in columns 1, 3, 5, ...
GLYPH_ROWS = range(5, 9)

# What terminals send, and the key word the program must get.
KEYS = [
    (b"\x1b[A", 0x4800), (b"\x1bOA", 0x4800), (b"\x1b[B", 0x5000), (b"\x1b[D", 0x4B00),
    (b"\x1b[C", 0x4D00), (b"\x1b[H", 0x4700), (b"\x1b[1~", 0x4700), (b"\x1b[F", 0x4F00),
    (b"\x1b[4~", 0x4F00), (b"\x1b[5~", 0x4900), (b"\x1b[6~", 0x5100), (b"\x1b[2~", 0x5200),
    (b"\x1b[3~", 0x5300), (b"\x1bOP", 0x3B00), (b"\x1b[15~", 0x3F00), (b"\x1b[24~", 0x8600),
    (b"\x1b[Z", 0x0F00), (b"\x1bd", 0x2000), (b"\x7f", 0x0E08), (b"\x08", 0x0E08),
    (b"\r", 0x1C0D), (b"\t", 0x0F09), (b"\x01", 0x1E01), (b"a", 0x1E61), (b"Z", 0x2C5A),
    ("\u00e9".encode("utf-8"), 0x0082), ("\u00fc".encode("utf-8"), 0x0081),
]


class SysopTerminal(unittest.TestCase):
    def start(self, **settings):
        d = game_directory(with_demo=False, cleanup=self.addCleanup)
        door = Door(d, args=(), sysop=True, program=PROBE, settings=settings)
        self.addCleanup(door.close)
        door.sysop_shows(r"keys=0")
        return door

    def status(self, door):
        m = re.match(r"keys=(\d+) ticks=(\d+) last=([0-9A-F]{4})", door.sysop.screen.row(STATUS_ROW))
        return (int(m.group(1)), int(m.group(2)), int(m.group(3), 16)) if m else (0, 0, None)

    def press(self, door, data, count):
        door.sysop.send(data)
        door.wait_until(lambda: self.status(door)[0] >= count, "key %d (%r)" % (count, data))
        return self.steady_status(door)

    def steady_status(self, door):
        """The status row once the terminal has had nothing new for a moment: a row can come
        in more than one read."""
        while True:
            before = len(door.sysop.received)
            door.pump(0.02)
            if len(door.sysop.received) == before:
                return self.status(door)

    def test_cursor_editing_and_function_keys(self):
        door = self.start()
        for n, (sent, word) in enumerate(KEYS, 1):
            with self.subTest(sent=sent):
                keys, _, last = self.press(door, sent, n)
                self.assertEqual((keys, last), (n, word), "%r gave %04X" % (sent, last or 0))
        door.sysop.send(F10)
        self.assertEqual(door.end(), 0)

    def test_unknown_escape_sequences_bring_no_key(self):
        door = self.start()
        for n, unknown in enumerate((b"\x1b[99~", b"\x1b[1;2y", b"\x1b[200~"), 1):
            with self.subTest(unknown=unknown):
                keys, _, last = self.press(door, unknown + b"x", n)
                self.assertEqual((keys, last), (n, 0x2D78), "only the x after %r" % unknown)

    def test_a_paste_reaches_the_program_whole_and_at_once(self):
        # 300 keys, twenty times the BIOS buffer: all of them, and no tick of the clock
        # passes while they wait for room.
        door = self.start()
        text = ("0123456789abcdefghijklmnopqrstuvwxyz" * 9)[:300]
        door.sysop.send(text.encode("ascii"))
        door.wait_until(lambda: self.status(door)[0] >= 300, "all 300 keys", timeout=5)
        keys, ticks, last = self.steady_status(door)
        self.assertEqual((keys, last & 0xFF), (300, ord(text[-1])))
        self.assertEqual(ticks, 0, "the keys waited for the clock")

    def cells(self, door):
        return [door.sysop.screen.cell(ATTRIBUTE_ROW, 1 + 2 * i) for i in range(9)]

    def look(self, cell):
        return cell.data, cell.fg, cell.bg, cell.bold, cell.underscore, cell.reverse

    def test_colour_rendering(self):
        # Sixteen colours: a bright one is its colour in bold (SGR 90-97 as the emulator
        # reads them). Blink is sent, but the emulator keeps no record of it.
        door = self.start()
        self.assertEqual([self.look(c) for c in self.cells(door)], [
            ("A", "white", "black", False, False, False),   # 07
            ("A", "black", "white", False, False, False),   # 70
            ("A", "blue", "black", False, False, False),    # 01
            ("A", "black", "black", False, False, False),   # 00
            ("A", "white", "black", True, False, False),    # 0F
            ("A", "white", "black", False, False, False),   # 87
            ("A", "brown", "blue", True, False, False),     # 1E
            ("A", "white", "red", True, False, False),      # 4F
            ("A", "black", "black", True, False, False),    # 08
        ])

    def test_monochrome_rendering(self):
        # The monochrome adapter: 70h reverse, 01h underlined, black on black invisible (dark
        # grey too), bright bold, colours gone.
        door = self.start(ZQN_VIDEO="mono")
        self.assertEqual([self.look(c) for c in self.cells(door)], [
            ("A", "white", "black", False, False, False),   # 07
            ("A", "white", "black", False, False, True),    # 70
            ("A", "white", "black", False, True, False),    # 01
            (" ", "white", "black", False, False, False),   # 00
            ("A", "white", "black", True, False, False),    # 0F
            ("A", "white", "black", False, False, False),   # 87
            ("A", "white", "black", True, False, False),    # 1E
            ("A", "white", "black", True, False, False),    # 4F
            (" ", "white", "black", True, False, False),    # 08
        ])

    def test_code_page_437_glyphs(self):
        door = self.start()
        glyphs = "".join(door.sysop.screen.row(r)[:64] for r in GLYPH_ROWS)
        for byte, char in ((0x01, "\u263a"), (0xB0, "\u2591"), (0xC9, "\u2554"), (0xCD, "\u2550"),
                           (0xDB, "\u2588"), (0xE1, "\u00df"), (0x82, "\u00e9"), (0xFE, "\u25a0")):
            self.assertEqual(glyphs[byte], char, "byte %02X" % byte)

    def resize(self, door, rows, columns):
        fcntl.ioctl(door.sysop.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        door.sysop.screen.screen.resize(rows, columns)

    def test_a_terminal_too_small_says_so_and_a_resize_brings_the_screen_back(self):
        door = self.start()
        self.resize(door, 20, 70)
        door.sysop_shows(r"The local screen needs 80 x 25 characters;")
        door.sysop_shows(r"this terminal has 70 x 20\. Please enlarge it\.")
        self.assertNotIn("tty probe", door.sysop.screen.text())
        door.sysop.send(b"q")  # keys still count while the notice shows
        self.resize(door, ROWS, COLUMNS)
        door.sysop_shows(r"^tty probe")
        door.wait_until(lambda: self.status(door)[::2] == (1, 0x1071), "the key typed meanwhile")
        self.assertNotIn("Please enlarge", door.sysop.screen.text())


if __name__ == "__main__":
    unittest.main()
