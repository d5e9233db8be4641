"""The sysop's screen on terminals of 8 colours (64 colour pairs, as xterm and the Linux
console describe themselves): every colour shows, bright ones as bold, dark grey as bold
black; and on a terminal without colours, dark grey text still shows."""
import unittest

from zqnharness import layout
from zqnharness.door import Door
from zqnharness.gamedir import game_directory


def at_menu(test, term):
    d = game_directory(cleanup=test.addCleanup)
    door = Door(d, ["door.cfg", "LOCAL"], sysop=True, from_shell=True, settings={"TERM": term})
    test.addCleanup(door.close)
    door.sysop_shows(layout.NAME_PROMPT)
    door.sysop.send("Colour Tester\r")
    door.sysop_shows(layout.PRESS_ENTER)
    door.sysop.send("\r")
    door.sysop_shows(layout.MENU)
    return door


class FewColourTerminals(unittest.TestCase):
    def test_unlit_board_shows_without_colours(self):
        door = at_menu(self, "vt100")
        door.sysop_shows(r"Nature              000     Games and Sports    000")
        board_row = layout.CATEGORY_CELLS[1][0]
        self.assertIn("People and Places   000     Fun Times           000",
                      door.sysop.screen.row(board_row))

    def test_menu_colours(self):
        board_row, value_col = layout.CATEGORY_CELLS[1]
        cells = [  # (row, column), (colour, bold), what
            ((board_row, value_col), ("black", True), "dark grey: the unlit board's 000"),
            ((board_row, 14), ("black", True), "dark grey: a category's name"),
            ((layout.MENU_ROW, 22), ("white", True), "white: the menu's initials"),
            ((layout.MENU_ROW, 23), ("red", True), "light red: the rest of Spin"),
            ((layout.SCORE_ROW, layout.SCORE_COLUMNS[0]), ("green", True), "light green: the score"),
        ]
        for term in ("xterm", "linux"):
            with self.subTest(term=term):
                door = at_menu(self, term)
                door.sysop_shows(r"Games and Sports    000")
                screen = door.sysop.screen
                for where, look, what in cells:
                    cell = screen.cell(*where)
                    self.assertEqual((cell.fg, cell.bold), look, what)
                status = screen.cell(layout.STATUS_CALLER_ROW, 2)
                self.assertEqual((status.fg, status.bg), ("black", "white"), "the status bar")


if __name__ == "__main__":
    unittest.main()
