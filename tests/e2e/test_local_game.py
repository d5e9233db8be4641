"""A whole local game through the built program, read off the sysop's screen."""
import os
import unittest

from zqnharness import layout
from zqnharness.door import Door
from zqnharness.environment import VIRTUAL_DATE
from zqnharness.gamedir import game_directory, read_questions
from zqnharness.gamefiles import FLAG, QUESTION_FILES
from zqnharness.userbase import BASE_SIZE, read_base, users


def local_game(test, args=("door.cfg", "LOCAL"), flag=False):
    """A local game in a directory of its own; with `flag`, another node holds the game."""
    d = game_directory(cleanup=test.addCleanup)
    if flag:
        with open(os.path.join(d, FLAG), "w") as f:
            f.write("Zarquin is in use.")
    door = Door(d, args, sysop=True, from_shell=True)
    test.addCleanup(door.close)
    return d, door


class LocalGame(unittest.TestCase):
    def test_whole_game(self):
        d, door = local_game(self)
        screen = door.sysop.screen
        door.sysop_shows(layout.NAME_PROMPT)
        door.sysop.send("Test Caller\r")
        door.sysop_shows(layout.PRESS_ENTER)
        self.assertIn("Test Caller", screen.row(layout.STATUS_CALLER_ROW))
        self.assertIn(layout.BANNER, screen.row(layout.STATUS_CALLER_ROW))
        self.assertIn("(LOCAL)", screen.row(layout.STATUS_HELP_ROW))
        door.sysop.send("\r")
        door.sysop_shows(layout.MENU)
        self.assertIn(layout.MENU_LINE, screen.row(layout.MENU_ROW))

        # The rules page with the more-prompt, then back to the play screen.
        door.sysop.send("i")
        door.sysop_shows(layout.MORE)
        door.sysop.send("n")
        door.sysop_shows(layout.MENU)

        # One turn, answered right.
        door.sysop.send("s")
        door.wait_until(lambda: layout.offered(screen), "the lit categories")
        values = layout.offered(screen)
        self.assertTrue(values, screen.text())
        cat = sorted(values)[0]
        question, answer = read_questions(cat)[0]
        door.sysop.send(layout.CATEGORY_KEYS[cat])
        door.wait_until(lambda: layout.asks_answer(screen), "the answer mask")
        self.assertTrue(question.startswith(layout.question(screen)[:30]),
                        (layout.question(screen), question))
        door.sysop.send(answer + "\r")
        door.sysop_shows(layout.KEEP_ANSWER)
        door.sysop.send("y")
        door.wait_until(lambda: layout.score(screen) == values[cat], "the new score")

        # Quit: the top ten with this caller's score, then Enter ends the door.
        door.sysop.send("q")
        door.sysop_shows(layout.TOP_TEN)
        door.sysop_shows(r"Test Caller")
        door.sysop.send("\r")
        self.assertEqual(door.end(), 0)

        names = set(os.listdir(d))
        self.assertFalse(QUESTION_FILES & names)
        self.assertNotIn(FLAG, names)
        self.assertIn("scores.dat", names)
        base = read_base(d)
        self.assertEqual(len(base), BASE_SIZE)
        rec = users(base)[0]
        self.assertEqual((rec["recnum"], rec["used"], rec["name"]), (0, 1, "Test Caller"))
        self.assertEqual(rec["score"], values[cat])
        self.assertEqual(rec["times"], 1)
        self.assertEqual(rec["date"], VIRTUAL_DATE)
        self.assertEqual(rec["positions"][cat - 1], 1)
        self.assertEqual(users(base)[1]["used"], 0)

    def test_in_use_flag_shows_the_in_use_screen(self):
        d, door = local_game(self, flag=True)
        door.sysop_shows(layout.NAME_PROMPT)
        door.sysop.send("Second Caller\r")
        door.sysop_shows(layout.PRESS_ENTER)
        door.sysop.send("\r")
        self.assertEqual(door.end(), 13)
        self.assertTrue(os.path.exists(os.path.join(d, FLAG)))
        self.assertIsNone(read_base(d))

    def test_start_up_error_stays_readable(self):
        d, door = local_game(self, ["missing.cfg"])
        door.sysop_shows(r"ERROR: Unable to open file: MISSING\.CFG!")
        self.assertEqual(door.end(), 1)
        self.assertFalse(os.path.exists(os.path.join(d, FLAG)))


if __name__ == "__main__":
    unittest.main()
