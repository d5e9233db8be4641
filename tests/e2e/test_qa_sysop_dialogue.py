"""The sysop's set-up dialogue at the shell prompt, on a real terminal: a Y or N answers as
soon as it is typed, and leaves no Enter behind for the next question."""
import os
import shutil
import unittest

from zqnterm import Door, scratch_dir


def control_lines(d):
    with open(os.path.join(d, "zqn.ctl"), "rb") as f:
        return f.read().split(b"\r\n")


class SysopDialogue(unittest.TestCase):
    def setUp(self):
        self.dir = scratch_dir(with_demo=False)
        self.addCleanup(shutil.rmtree, self.dir, True)

    def answer(self, door, sysop, board, turns, plays):
        door.wait_for(r"Enter the SYSOP's name:")
        door.send(sysop + "\r")
        door.wait_for(r"Enter the BBS NAME:")
        door.send(board + "\r")
        door.wait_for(r"attempt each time they enter the game:")
        door.send(turns + "\r")
        door.wait_for(r"enter the door each day:")
        door.send(plays + "\r")
        door.wait_for(r"Is this correct\? \(Y/n\)")

    def test_no_repeats_the_dialogue_from_the_sysops_name(self):
        door = Door(["config"], self.dir)
        self.answer(door, "First Sysop", "First Board", "3", "2")
        door.send("xn")  # no Enter: the N alone answers
        door.wait_for(r"\(Y/n\)xn\s+Enter the SYSOP's name:")
        self.answer(door, "Second Sysop", "Second Board", "4", "1")
        door.send("y")
        self.assertEqual(door.exit_code(), 0)
        self.assertEqual(control_lines(self.dir), [b"Second Sysop", b"Second Board", b"4", b"1", b""])

    def test_reset_yes_asks_the_sysops_name_first(self):
        door = Door(["RESET"], self.dir)
        door.wait_for(r"Do you want to change anything in your setup\?")
        door.send("y")
        self.answer(door, "Reset Sysop", "Reset Board", "5", "6")
        door.send("Y")
        door.wait_for(r"The game has now been reset!")
        self.assertEqual(door.exit_code(), 0)
        self.assertEqual(control_lines(self.dir), [b"Reset Sysop", b"Reset Board", b"5", b"6", b""])


if __name__ == "__main__":
    unittest.main()
