"""Where the game draws what, on the caller's screen and on the sysop's above its status bar
(rows and columns counted from 1), and the prompts it shows. Each screen of the game has its
place here: the title, the menu with its score box and category board, the question box with
the answer mask, the top ten, and the sysop's status bar."""
import re

DOOR_ROWS = 23  # the rows the door draws; the sysop's status bar is below them

# Prompts and titles (regular expressions).
NAME_PROMPT = r"Please enter your name"
TITLE = r"Spin the reels, pick a category"
PRESS_ENTER = r"Press \[Enter\] to Continue:"
IN_USE = r"on another node"
MENU = r"S C O R E"
MORE = r"<S>top, <N>onstop or <ENTER> for more\?"
KEEP_ANSWER = r"Keep this answer \(Y/N\)\?"
NO_PLAYS_LEFT = r"played all of your games"
TOP_TEN = r"T o p"

# The menu: its line of commands, the score box, the category board.
MENU_ROW = 11
MENU_LINE = "Spin       Instructions         Quit"
SCORE_ROW, SCORE_COLUMNS = 9, (35, 44)
CATEGORY_CELLS = {1: (12, 34), 2: (12, 62), 3: (13, 34), 4: (13, 62), 5: (14, 34), 6: (14, 62)}
CATEGORY_KEYS = {1: "p", 2: "f", 3: "s", 4: "c", 5: "n", 6: "g"}
VALUES = (50, 100, 200)

# The question box and the answer's mask below it (a letter shows as *, a digit as #).
QUESTION_ROWS, QUESTION_COLUMNS = range(17, 21), (4, 75)
ANSWER_ROW = 21

# The top ten's places.
TOP_TEN_ROWS = range(9, 19)

# The sysop's status bar: the caller, the program's name and version, time on; below, the
# security level, the help key, the line, time left.
STATUS_CALLER_ROW, STATUS_HELP_ROW = 24, 25
BANNER = "Zarquin 2.13"


def offered(screen):
    """The categories lit on the board, with their values."""
    values = {}
    for cat, (row, col) in CATEGORY_CELLS.items():
        text = screen.row(row)[col - 1:col + 2].strip()
        if text in {str(v) for v in VALUES}:
            values[cat] = int(text)
    return values


def score(screen):
    """The score box's number, or None while it shows none."""
    first, last = SCORE_COLUMNS
    text = screen.row(SCORE_ROW)[first - 1:last].strip()
    return int(text) if re.fullmatch(r"-?(0|[1-9]\d*)", text) else None


def question(screen):
    """The question box's text, its lines joined."""
    first, last = QUESTION_COLUMNS
    return " ".join(" ".join(screen.row(r)[first - 1:last] for r in QUESTION_ROWS).split())


def asks_answer(screen):
    """Whether the answer's mask is shown."""
    return re.search(r"[*#]", screen.row(ANSWER_ROW)) is not None


def top_ten(screen):
    return [screen.row(r) for r in TOP_TEN_ROWS]