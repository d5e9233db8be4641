"""The sysop's set-up dialogue at the shell prompt, on a real terminal: a Y or N answers as
soon as it is typed, and leaves no Enter behind for the next question."""
import unittest

from zqnharness.door import Door
from zqnharness.gamedir import control_file, game_directory, read_control_file


class SysopDialogue(unittest.TestCase):
    def setUp(self):
        self.dir = game_directory(with_demo=False, cleanup=self.addCleanup)

    def sysop_runs(self, command):
        door = Door(self.dir, [command], sysop=True, from_shell=True)
        self.addCleanup(door.close)
        return door

    def answer(self, door, sysop, board, turns, plays):
        door.sysop_shows(r"Enter the SYSOP's name:")
        door.sysop.send(sysop + "\r")
        door.sysop_shows(r"Enter the BBS NAME:")
        door.sysop.send(board + "\r")
        door.sysop_shows(r"attempt each time they enter the game:")
        door.sysop.send(turns + "\r")
        door.sysop_shows(r"enter the door each day:")
        door.sysop.send(plays + "\r")
        door.sysop_shows(r"Is this correct\? \(Y/n\)")

    def test_no_repeats_the_dialogue_from_the_sysops_name(self):
        door = self.sysop_runs("config")
        self.answer(door, "First Sysop", "First Board", "3", "2")
        door.sysop.send("xn")  # no Enter: the N alone answers
        door.sysop_shows(r"\(Y/n\)xn\s+Enter the SYSOP's name:")
        self.answer(door, "Second Sysop", "Second Board", "4", "1")
        door.sysop.send("y")
        self.assertEqual(door.end(), 0)
        self.assertEqual(read_control_file(self.dir),
                         control_file("Second Sysop", "Second Board", 4, 1))

    def test_the_whole_dialogue_pasted_at_once(self):
        # Every answer and the confirmation in one burst at the first prompt.
        door = self.sysop_runs("config")
        door.sysop_shows(r"Enter the SYSOP's name:")
        door.sysop.send("Pasted Sysop Name\rA Board Pasted In Whole\r7\r3\ry")
        self.assertEqual(door.end(), 0)
        self.assertEqual(read_control_file(self.dir),
                         control_file("Pasted Sysop Name", "A Board Pasted In Whole", 7, 3))

    def test_reset_yes_asks_the_sysops_name_first(self):
        door = self.sysop_runs("RESET")
        door.sysop_shows(r"Do you want to change anything in your setup\?")
        door.sysop.send("y")
        self.answer(door, "Reset Sysop", "Reset Board", "5", "6")
        door.sysop.send("Y")
        door.sysop_shows(r"The game has now been reset!")
        self.assertEqual(door.end(), 0)
        self.assertEqual(read_control_file(self.dir),
                         control_file("Reset Sysop", "Reset Board", 5, 6))


if __name__ == "__main__":
    unittest.main()
