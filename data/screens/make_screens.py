#!/usr/bin/python3
"""Draws the game's screens and writes them as code page 437 ANSI files.

    make_screens.py OUTPUT_DIR INSTRUCTIONS_SOURCE

Writes "1.ans" (title), "2.ans" (no plays left today), "3.ans" (play screen
background), "4.ans" (game in use) and "instruct.txt" (the rules) into OUTPUT_DIR.

Each screen is drawn on a canvas of the door's area, 23 rows by 79 columns (column 80 is
never written, so that no terminal wraps or scrolls). A screen file starts by resetting the
colour and clearing the area, then writes each run of drawn cells after one cursor move,
with a colour change only where the colour changes, and ends with the colour reset. Cells
never drawn are never written: the game draws into them itself.
"""
import os
import sys

ESC = "\x1b"
ROWS = 23
COLS = 79

# PC colour numbers.
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DARKGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)

# IBM colour number to ANSI colour digit.
ANSI_DIGIT = "04261537"

# Cells the game draws into on the play screen ("3.ans"): (row, first column, last column).
PLAY_SCREEN_FREE = (
    [(r, 19, 26) for r in (5, 6)] + [(r, 35, 42) for r in (5, 6)] + [(r, 51, 58) for r in (5, 6)]
    + [(r, 35, 44) for r in (8, 9)]
    + [(11, 22, 57)]
    + [(r, 14, 64) for r in (12, 13, 14)]
    + [(r, 3, 76) for r in range(16, 24)]
)
# The "Press [Enter] to Continue:" prompt after the title and in-use screens.
ENTER_PROMPT_FREE = [(19, 1, COLS)]

VERSION = "2.13"


def sgr(fore, back):
    """The colour sequence of the door's own colour calls: reset, bright, fore, back."""
    parts = ["0"]
    if fore & 8:
        parts.append("1")
    parts.append("3" + ANSI_DIGIT[fore & 7])
    parts.append("4" + ANSI_DIGIT[back & 7])
    return ESC + "[" + ";".join(parts) + "m"


class Canvas:
    def __init__(self, free=()):
        self.cells = [[None] * (COLS + 1) for _ in range(ROWS + 1)]
        self.free = free

    def put(self, col, row, text, fore, back=BLACK, transparent=None):
        """Writes text from (col, row); characters equal to `transparent` are skipped."""
        for i, ch in enumerate(text):
            if ch == transparent:
                continue
            c = col + i
            if not (1 <= row <= ROWS and 1 <= c <= COLS):
                raise ValueError(f"cell ({c}, {row}) is outside the door's area")
            ch.encode("cp437")  # every glyph must exist in code page 437
            self.cells[row][c] = (ch, fore, back)

    def erase(self, col, row, count):
        """Leaves cells undrawn again, so that the file never writes them."""
        for c in range(col, col + count):
            self.cells[row][c] = None

    def center(self, row, text, fore, back=BLACK, transparent=None):
        self.put(40 - len(text) // 2, row, text, fore, back, transparent)

    def blit(self, col, row, lines, fore, back=BLACK):
        """Draws a block of art; blanks in it are see-through."""
        for i, line in enumerate(lines):
            self.put(col, row + i, line, fore, back, transparent=" ")

    def box(self, left, top, right, bottom, fore, double=True, back=BLACK):
        h, v, tl, tr, bl, br = "═║╔╗╚╝" if double else "─│┌┐└┘"
        self.put(left, top, tl + h * (right - left - 1) + tr, fore, back)
        for r in range(top + 1, bottom):
            self.put(left, r, v, fore, back)
            self.put(right, r, v, fore, back)
        self.put(left, bottom, bl + h * (right - left - 1) + br, fore, back)

    def check_free(self):
        for row, first, last in self.free:
            for c in range(first, last + 1):
                if self.cells[row][c] is not None:
                    raise ValueError(f"cell ({c}, {row}) belongs to the game and must stay free")

    def encode(self):
        self.check_free()
        out = [sgr(GREY, BLACK), ESC + "[2J", ESC + "[1;1H"]
        attr = (GREY, BLACK)
        cursor = (1, 1)
        for row in range(1, ROWS + 1):
            for col in range(1, COLS + 1):
                cell = self.cells[row][col]
                if cell is None:
                    continue
                ch, fore, back = cell
                if cursor != (row, col):
                    out.append(f"{ESC}[{row};{col}H")
                if (fore, back) != attr:
                    out.append(sgr(fore, back))
                    attr = (fore, back)
                out.append(ch)
                cursor = (row, col + 1)
        out.append(ESC + "[0m")
        return "".join(out).encode("cp437")


# Block letters, five rows high.
FONT = {
    "Z": ["███████",
          "    ██ ",
          "  ███  ",
          " ██    ",
          "███████"],
    "A": [" █████ ",
          "██   ██",
          "███████",
          "██   ██",
          "██   ██"],
    "R": ["██████ ",
          "██   ██",
          "██████ ",
          "██  ██ ",
          "██   ██"],
    "Q": [" █████ ",
          "██   ██",
          "██   ██",
          "██ ▀▄██",
          " ███▀██"],
    "U": ["██   ██",
          "██   ██",
          "██   ██",
          "██   ██",
          " █████ "],
    "I": ["██████",
          "  ██  ",
          "  ██  ",
          "  ██  ",
          "██████"],
    "N": ["███  ██",
          "████ ██",
          "██ ████",
          "██  ███",
          "██   ██"],
}


def big_word(word, gap=2):
    rows = [""] * 5
    for i, letter in enumerate(word):
        for r in range(5):
            rows[r] += FONT[letter][r] + (" " * gap if i < len(word) - 1 else "")
    return rows


def banner(cv, row=1):
    """The three-row title banner used on every screen."""
    cv.box(1, row, COLS, row + 2, LBLUE)
    title = "Z A R Q U I N   T R I V I A"
    cv.center(row + 1, "▓▒░  " + title + "  ░▒▓", YELLOW)
    cv.put(40 - len(title) // 2 - 5, row + 1, "▓▒░", RED)
    cv.put(40 - len(title) // 2 + len(title) + 2, row + 1, "░▒▓", RED)
    cv.put(COLS - 7, row + 1, "v" + VERSION, CYAN)


def reel_face(cv, col, row, top, bottom, fore, frame=YELLOW):
    cv.box(col - 1, row - 1, col + 8, row + 2, frame, double=False)
    cv.put(col, row, top, fore)
    cv.put(col, row + 1, bottom, fore)


def title_screen():
    cv = Canvas(ENTER_PROMPT_FREE)
    cv.put(2, 1, "▄" * (COLS - 2), BLUE)
    cv.put(2, 2, "▀▀▀▀▀▀" + " " * (COLS - 14) + "▀▀▀▀▀▀", BLUE, transparent=" ")
    word = big_word("ZARQUIN")
    left = 40 - len(word[0]) // 2
    # The shadow first, one cell down and to the right, then the letters over it.
    shadow = [line.replace("▀", "█").replace("▄", "█").replace("█", "░") for line in word]
    cv.blit(left + 1, 5, shadow, BLUE)
    for i, (line, colour) in enumerate(zip(word, (YELLOW, YELLOW, LRED, LRED, RED))):
        cv.blit(left, 4 + i, [line], colour)
    cv.center(10, "T   R   I   V   I   A", LCYAN)
    rule = "─" * 17
    cv.center(11, rule + "  Version " + VERSION + "  " + rule, BLUE)
    cv.center(11, "Version " + VERSION, WHITE)
    reel_face(cv, 25, 14, "░░WILD░░", "░░CARD░░", RED)
    reel_face(cv, 36, 14, "░People░", "░Places░", CYAN)
    reel_face(cv, 47, 14, "░Nature░", "░░░░░░░░", GREEN)
    cv.center(17, "Spin the reels, pick a category, and show what you know!", WHITE)
    # Row 19 is left to the game's "Press [Enter] to Continue:" prompt.
    cv.put(2, 21, "▄" * (COLS - 2), BLUE)
    cv.center(22, "A trivia game for the callers of this board", GREY)
    return cv


def message_screen(lines, reels, free=()):
    """The banner, a framed message in the middle and three reels below it."""
    cv = Canvas(free)
    banner(cv)
    width = max(len(text) for text, _ in lines) + 6
    left = 40 - width // 2
    top = 6
    cv.box(left, top, left + width - 1, top + len(lines) + 3, LCYAN)
    for i, (text, colour) in enumerate(lines):
        cv.center(top + 2 + i, text, colour)
    for col, (face, colour) in zip((25, 36, 47), reels):
        reel_face(cv, col, 16, face, "░" * 8, colour)
    return cv


def no_plays_screen():
    return message_screen([
        ("You have played all of your games for today.", YELLOW),
        ("", GREY),
        ("The reels are resting now, and so are the questions.", GREY),
        ("Come back tomorrow for another round of Zarquin!", WHITE),
    ], [("░░SEE░░░", RED), ("░░YOU░░░", CYAN), ("TOMORROW", GREEN)])


def in_use_screen():
    # The reels' frames end on row 18: row 19 is left to the Enter prompt.
    return message_screen([
        ("Somebody is playing Zarquin on another node.", YELLOW),
        ("", GREY),
        ("Only one caller at a time can spin the reels.", GREY),
        ("Please try again in a few minutes!", WHITE),
    ], [("░░BUSY░░", RED), ("░░BUSY░░", CYAN), ("░░BUSY░░", GREEN)], ENTER_PROMPT_FREE)


def play_screen():
    cv = Canvas(PLAY_SCREEN_FREE)
    banner(cv)
    # The slot machine: a panel from column 14 to 63 on rows 4 to 7 with three windows.
    windows = (19, 35, 51)
    top = "╔" + "═" * 48 + "╗"
    middle = "║" + "▓" * 48 + "║"
    bottom = "╚" + "═" * 48 + "╝"
    cv.put(14, 4, top, YELLOW)
    for r in (5, 6):
        cv.put(14, r, middle, RED)
        cv.put(14, r, "║", YELLOW)
        cv.put(63, r, "║", YELLOW)
    cv.put(14, 7, bottom, YELLOW)
    for w in windows:
        cv.put(w - 1, 4, "╤", YELLOW)
        cv.put(w + 8, 4, "╤", YELLOW)
        cv.put(w - 1, 7, "╧", YELLOW)
        cv.put(w + 8, 7, "╧", YELLOW)
        for r in (5, 6):
            cv.put(w - 1, r, "│", YELLOW)
            cv.erase(w, r, 8)  # the reel itself
            cv.put(w + 8, r, "│", YELLOW)
    # The lever on the right.
    cv.put(67, 4, "▄", LRED)
    cv.put(67, 5, "║", GREY)
    cv.put(63, 6, "╠", YELLOW)
    cv.put(64, 6, "═══╝", GREY)
    # The tray under the middle reel, in which the game writes the score.
    cv.put(32, 7, "╤", YELLOW)
    cv.put(47, 7, "╤", YELLOW)
    for r in (8, 9):
        cv.put(32, r, "│", YELLOW)
        cv.put(47, r, "│", YELLOW)
    cv.put(32, 10, "└" + "─" * 14 + "┘", YELLOW)
    # What the reels are worth.
    cv.put(6, 8, "One reel   ....", GREY)
    cv.put(22, 8, " 50", LGREEN)
    cv.put(6, 9, "Two reels  ....", GREY)
    cv.put(22, 9, "100", LGREEN)
    cv.put(6, 10, "All three  ....", GREY)
    cv.put(22, 10, "200", LGREEN)
    cv.put(52, 8, "░░WILD░░", RED)
    cv.put(61, 8, "counts for", GREY)
    cv.put(52, 9, "every category", GREY)
    # Side posts beside the menu and the board.
    for r in (11, 12, 13, 14):
        cv.put(5, r, "▐█▌", BLUE)
        cv.put(72, r, "▐█▌", BLUE)
    return cv


def preview(cv):
    """The canvas as plain text, for a look at the layout."""
    lines = []
    for row in range(1, ROWS + 1):
        lines.append("".join(cell[0] if cell else " " for cell in cv.cells[row][1:]).rstrip())
    return "\n".join(lines)


# Colour tags of the rules source: {name} switches to that colour on black, {0} resets.
TAG_COLOURS = {
    "blue": BLUE, "green": GREEN, "cyan": CYAN, "red": RED, "brown": BROWN, "grey": GREY,
    "lblue": LBLUE, "lgreen": LGREEN, "lcyan": LCYAN, "lred": LRED, "yellow": YELLOW,
    "white": WHITE,
}
# The file display stops for a key after every 22 line feeds.
PAGE_LINES = 22


def rules_text(source_path):
    """The rules: the source's lines, colour tags turned into sequences, CR LF line ends.

    The text fills whole pages of the file display, so that its pause comes after the
    last line too: the play screen is drawn over the rules straight after the display.
    """
    with open(source_path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if not lines or len(lines) % PAGE_LINES:
        raise ValueError(f"{source_path}: {len(lines)} lines; the rules must fill whole pages "
                         f"of {PAGE_LINES} lines")
    out = [sgr(GREY, BLACK), ESC + "[2J", ESC + "[1;1H"]
    for number, line in enumerate(lines, 1):
        visible = 0
        text = []
        i = 0
        while i < len(line):
            if line[i] == "{":
                j = line.index("}", i)
                tag = line[i + 1:j]
                text.append(ESC + "[0m" if tag == "0" else sgr(TAG_COLOURS[tag], BLACK))
                i = j + 1
                continue
            text.append(line[i])
            visible += 1
            i += 1
        if visible > COLS:
            raise ValueError(f"{source_path}:{number}: {visible} characters; at most {COLS} fit")
        out.append("".join(text).rstrip(" ") + "\r\n")
    return "".join(out).encode("cp437")


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    out_dir, instructions = argv[1], argv[2]
    os.makedirs(out_dir, exist_ok=True)
    screens = {
        "1.ans": title_screen(),
        "2.ans": no_plays_screen(),
        "3.ans": play_screen(),
        "4.ans": in_use_screen(),
    }
    with open(os.path.join(out_dir, "instruct.txt"), "wb") as f:
        f.write(rules_text(instructions))
    if os.environ.get("ZQN_PREVIEW"):
        for name, cv in screens.items():
            print(name)
            print(preview(cv))
    for name, cv in screens.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(cv.encode())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
