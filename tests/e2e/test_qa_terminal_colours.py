"""The sysop's screen on terminals of 8 colours (64 colour pairs, as xterm and the Linux
console describe themselves): every colour shows, bright ones as bold, dark grey as bold
black; and on a terminal without colours, dark grey text still shows."""
import shutil
import unittest

from zqnterm import Door, scratch_dir


def at_menu(test, term):
    d = scratch_dir()
    test.addCleanup(shutil.rmtree, d, True)
    door = Door(["door.cfg", "LOCAL"], d, env={"TERM": term})
    test.addCleanup(door.child.terminate, True)
    door.wait_for(r"Please enter your name")
    door.send("Colour Tester\r")
    door.wait_for(r"Press \[Enter\] to Continue:")
    door.send("\r")
    door.wait_for(r"S C O R E")
    return door


class FewColourTerminals(unittest.TestCase):
    def test_unlit_board_shows_without_colours(self):
        door = at_menu(self, "vt100")
        door.wait_for(r"Nature              000     Games and Sports    000")
        self.assertIn("People and Places   000     Fun Times           000", door.screen.row(12))

    def test_menu_colours(self):
        for term in ("xterm", "linux"):
            with self.subTest(term=term):
                door = at_menu(self, term)
                door.wait_for(r"Games and Sports    000")
                cells = door.screen.screen.buffer
                look = lambda row, col: (cells[row - 1][col - 1].fg, cells[row - 1][col - 1].bold)
                self.assertEqual(look(12, 34), ("black", True), "dark grey: the unlit board's 000")
                self.assertEqual(look(12, 14), ("black", True), "dark grey: a category's name")
                self.assertEqual(look(11, 22), ("white", True), "white: the menu's initials")
                self.assertEqual(look(11, 23), ("red", True), "light red: the rest of Spin")
                self.assertEqual(look(9, 35), ("green", True), "light green: the score")
                status = cells[23][1]
                self.assertEqual((status.fg, status.bg), ("black", "white"), "the status bar")


if __name__ == "__main__":
    unittest.main()
