#!/usr/bin/python3
"""Checks the game's data as it is shipped in the demo directory.

    check_data.py DEMO_DIR QUESTION_SOURCES_DIR

- "question.dat" is a ZIP holding exactly "data1.dat" .. "data6.dat", plain names, fixed
  time stamps; each member is its source with CR LF line ends.
- The shipped questions keep the house style beyond what zqn21-questions checks for every
  sysop (it builds the archive and would refuse a question the game cannot read or show as
  written): plain ASCII, at least 55 pairs a category, questions of at most 250 characters
  without blanks at their ends, answers of letters, digits and single blanks, of at most
  three words and without a leading "the".
- The screens "1.ans" .. "4.ans" use only the ANSI sequences the door's emulator knows,
  never scroll or wrap, end in the default colour, and leave free the cells the game
  draws into. "instruct.txt" fills whole pages of the file display.
- "zqn.ctl" and "door.cfg" hold the demo set-up.
"""
import os
import re
import sys
import unittest
import zipfile

DEMO_DIR = None
SOURCE_DIR = None

MEMBERS = [f"data{n}.dat" for n in range(1, 7)]
MIN_PAIRS = 55
MAX_QUESTION = 250
FIXED_TIME = (1995, 1, 1, 12, 0, 0)

DOOR_ROWS = 23
SCREEN_MAX_LINE_FEEDS = 21
PAGE_LINES = 22
ANSI_TO_IBM = (0, 4, 2, 6, 1, 5, 3, 7)
SGR_ALLOWED = {0, 1, 5} | set(range(30, 38)) | set(range(40, 48))


class ScreenError(Exception):
    pass


class Screen:
    """Follows a screen file through the door's ANSI subset, keeping the cursor.

    Records every cell written since the last clear. Anything outside the subset, a
    write into column 80 (the terminal would wrap), a line feed on the last row of the
    door's area (it would scroll), or a control byte is an error.
    """

    def __init__(self, data):
        self.row, self.col = 1, 1
        self.saved = (1, 1)
        self.attr = 7
        self.line_feeds = 0
        self.written = set()
        self.cleared = False
        self.last_sequence = None
        self._run(data)

    def _run(self, data):
        i = 0
        while i < len(data):
            b = data[i]
            if b == 0x1B:
                m = re.match(rb"\x1b\[([0-9;]*)([\x40-\x7e])", data[i:])
                if not m:
                    raise ScreenError(f"byte {i}: ESC not followed by a complete ESC [ sequence")
                self._sequence(m.group(1).decode(), chr(m.group(2)[0]), i)
                self.last_sequence = m.group(0)
                i += len(m.group(0))
                continue
            if b == 0x0A:
                if self.row >= DOOR_ROWS:
                    raise ScreenError(f"byte {i}: a line feed on row {DOOR_ROWS} scrolls the screen")
                self.line_feeds += 1
                self.row, self.col = self.row + 1, 1
            elif b == 0x0D:
                if data[i + 1:i + 2] != b"\n":
                    raise ScreenError(f"byte {i}: CR not followed by LF")
                self.col = 1
            elif b < 0x20 or b == 0x7F:
                raise ScreenError(f"byte {i}: control byte {b:#04x}")
            else:
                if self.col >= 80:
                    raise ScreenError(f"byte {i}: glyph in column 80 at row {self.row} wraps the line")
                self.written.add((self.row, self.col))
                self.col += 1
            i += 1

    def _sequence(self, params, final, at):
        numbers = params.split(";") if params else []
        where = f"byte {at}: ESC [{params}{final}"
        if final == "J":
            if params != "2":
                raise ScreenError(f"{where}: only ESC [2J clears")
            self.written.clear()
            self.cleared = True
            self.row, self.col = 1, 1
        elif final == "H":
            if params == "":
                self.row, self.col = 1, 1
                return
            if len(numbers) != 2 or not all(n.isdigit() for n in numbers):
                raise ScreenError(f"{where}: a move needs a row and a column")
            r, c = int(numbers[0]), int(numbers[1])
            if not (1 <= r <= DOOR_ROWS and 1 <= c <= 80):
                raise ScreenError(f"{where}: outside the door's area")
            self.row, self.col = r, c
        elif final in "ABCD":
            if params and not params.isdigit():
                raise ScreenError(f"{where}: bad count")
            n = int(params) if params else 1
            if final == "A":
                self.row = max(1, self.row - n)
            elif final == "B":
                self.row = min(DOOR_ROWS, self.row + n)
            elif final == "C":
                self.col = min(80, self.col + n)
            else:
                self.col = max(1, self.col - n)
        elif final == "K":
            if params:
                raise ScreenError(f"{where}: only ESC [K erases the line")
            self.written.update((self.row, c) for c in range(self.col, 81))
        elif final in "su":
            if params:
                raise ScreenError(f"{where}: takes no parameter")
            if final == "s":
                self.saved = (self.row, self.col)
            else:
                self.row, self.col = self.saved
        elif final == "m":
            if not numbers or not all(n.isdigit() and int(n) in SGR_ALLOWED for n in numbers):
                raise ScreenError(f"{where}: colour parameters must be 0, 1, 5, 30-37 or 40-47")
            for n in map(int, numbers):
                if n == 0:
                    self.attr = 7
                elif n == 1:
                    self.attr |= 0x08
                elif n == 5:
                    self.attr |= 0x80
                elif n < 40:
                    self.attr = (self.attr & ~0x07) | ANSI_TO_IBM[n - 30]
                else:
                    self.attr = (self.attr & ~0x70) | (ANSI_TO_IBM[n - 40] << 4)
        else:
            raise ScreenError(f"{where}: not known to the door's emulator")


def read_demo(name):
    with open(os.path.join(DEMO_DIR, name), "rb") as f:
        return f.read()


def dos_lines(test, name, data):
    """The lines of a DOS text file; every line end must be CR LF."""
    test.assertNotIn(b"\x1a", data, f"{name}: Ctrl+Z ends a text file early")
    test.assertEqual(data.count(b"\n"), data.count(b"\r\n"), f"{name}: a line end is not CR LF")
    test.assertEqual(data.count(b"\r"), data.count(b"\r\n"), f"{name}: a CR stands alone")
    return data.split(b"\r\n")


class QuestionArchive(unittest.TestCase):
    def setUp(self):
        self.archive = zipfile.ZipFile(os.path.join(DEMO_DIR, "question.dat"))
        self.addCleanup(self.archive.close)

    def test_holds_exactly_the_six_question_files(self):
        self.assertEqual(self.archive.namelist(), MEMBERS)
        self.assertIsNone(self.archive.testzip())
        for info in self.archive.infolist():
            self.assertEqual(info.date_time, FIXED_TIME, info.filename)

    def test_members_are_their_sources_in_dos_text(self):
        for n, name in enumerate(MEMBERS, 1):
            with open(os.path.join(SOURCE_DIR, f"data{n}.txt"), "rb") as f:
                source = f.read()
            self.assertEqual(self.archive.read(name), source.rstrip(b"\n").replace(b"\n", b"\r\n"), name)

    def test_question_files_keep_the_house_style(self):
        total = 0
        for name in MEMBERS:
            with self.subTest(file=name):
                data = self.archive.read(name)
                self.assertTrue(all(b in (10, 13) or 0x20 <= b < 0x7F for b in data),
                                f"{name}: only printable ASCII")
                lines = [line.decode("ascii") for line in dos_lines(self, name, data)]
                pairs = list(zip(lines[0::2], lines[1::2]))
                self.assertGreaterEqual(len(pairs), MIN_PAIRS, name)
                total += len(pairs)
                for number, (question, answer) in enumerate(pairs):
                    where = f"{name} pair {number}: {question!r}"
                    self.assertLessEqual(len(question), MAX_QUESTION, f"{where}: length")
                    self.assertEqual(question, question.strip(), f"{where}: blanks at an end")
                    self.assertRegex(answer, r"^[A-Za-z0-9 ]+$", f"{where}: answer has punctuation")
                    self.assertFalse(answer.lower().startswith("the "), f"{where}: answer starts with 'the'")
                    self.assertLessEqual(len(answer.split()), 3, f"{where}: answer of more than three words")
        self.assertGreaterEqual(total, 6 * MIN_PAIRS)


class Screens(unittest.TestCase):
    # (row, first column, last column) of what the game draws over the play screen.
    PLAY_SCREEN_FREE = (
        [(r, c, c + 7) for r in (5, 6) for c in (19, 35, 51)]
        + [(r, 35, 44) for r in (8, 9)]
        + [(11, 22, 57)]
        + [(r, 14, 64) for r in (12, 13, 14)]
        + [(r, 3, 76) for r in range(16, 24)]
    )
    ENTER_PROMPT = [(19, 1, 80)]

    def screen(self, name):
        try:
            return Screen(read_demo(name))
        except ScreenError as e:
            self.fail(f"{name}: {e}")

    def assert_free(self, name, screen, regions):
        for row, first, last in regions:
            used = sorted(c for c in range(first, last + 1) if (row, c) in screen.written)
            self.assertEqual(used, [], f"{name}: row {row} columns {used} belong to the game")

    def test_screens_are_sound(self):
        for name in ("1.ans", "2.ans", "3.ans", "4.ans"):
            with self.subTest(screen=name):
                s = self.screen(name)
                self.assertTrue(s.cleared, f"{name}: does not clear the screen")
                self.assertLessEqual(s.line_feeds, SCREEN_MAX_LINE_FEEDS, name)
                self.assertEqual(s.attr, 7, f"{name}: does not end in the default colour")
                self.assertEqual(s.last_sequence, b"\x1b[0m", f"{name}: does not end with ESC [0m")
                self.assertTrue(s.written, f"{name}: draws nothing")

    def test_play_screen_leaves_the_game_its_cells(self):
        self.assert_free("3.ans", self.screen("3.ans"), self.PLAY_SCREEN_FREE)

    def test_enter_prompt_row_is_free(self):
        for name in ("1.ans", "4.ans"):
            with self.subTest(screen=name):
                self.assert_free(name, self.screen(name), self.ENTER_PROMPT)

    def test_rules_fill_whole_pages(self):
        data = read_demo("instruct.txt")
        dos_lines(self, "instruct.txt", data)
        s = self.screen("instruct.txt")
        self.assertTrue(s.cleared, "instruct.txt: does not clear the screen")
        # A pause after the last line keeps the last page readable: the play screen is
        # drawn over the rules as soon as the display ends.
        self.assertGreater(s.line_feeds, 0)
        self.assertEqual(s.line_feeds % PAGE_LINES, 0, "instruct.txt: not whole pages")
        self.assertEqual(s.attr, 7, "instruct.txt: does not end in the default colour")

    def test_checker_catches_faults(self):
        faults = [
            b"\x1b[2J" + b"\n" * 23,          # scrolls
            b"\x1b[1;80Hx",                   # wraps
            b"\x1b[3;4f",                     # unknown to the emulator
            b"\x1b[38;5;2m",                  # colour not in the subset
            b"\x1b[0J",                       # erase variant not known
            b"a\rb",                          # bare CR
            b"\x1b(B",                        # not an ESC [ sequence
            b"a\x07",                         # control byte
        ]
        for data in faults:
            with self.subTest(data=data), self.assertRaises(ScreenError):
                Screen(data)
        s = Screen(b"\x1b[2J\x1b[5;19Hx\x1b[0;1;33;40m")
        self.assertEqual(s.written, {(5, 19)})
        self.assertEqual(s.attr, 0x0E)


class DemoSetup(unittest.TestCase):
    def test_control_file(self):
        self.assertEqual(read_demo("zqn.ctl"), b"Demo Sysop\r\nZarquin Demo Board\r\n10\r\n3\r\n")

    def test_door_configuration_file(self):
        self.assertEqual(read_demo("door.cfg"), b"GAP\r\n.\r\nZarquin Demo Board\r\nDemo Sysop\r\n0\r\n")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        sys.exit(2)
    DEMO_DIR, SOURCE_DIR = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:])
