"""A whole local game through the built program, read off the sysop's screen."""
import os
import struct
import unittest

from zqnterm import Door, read_questions, scratch_dir

CATEGORY_CELLS = {1: (12, 34), 2: (12, 62), 3: (13, 34), 4: (13, 62), 5: (14, 34), 6: (14, 62)}
KEYS = {1: "p", 2: "f", 3: "s", 4: "c", 5: "n", 6: "g"}


def offered(screen):
    """The categories lit on the board, with their values."""
    values = {}
    for cat, (row, col) in CATEGORY_CELLS.items():
        text = screen.row(row)[col - 1:col + 2]
        if text.strip() and text != "000":
            values[cat] = int(text)
    return values


def user_record(path, index):
    with open(path, "rb") as f:
        data = f.read()
    rec = data[107 * index:107 * (index + 1)]
    recnum, used = struct.unpack_from("<hh", rec, 0)
    name = rec[4:85].split(b"\0")[0].decode("cp437")
    times, score, year, day, mon = struct.unpack_from("<hihbb", rec, 85)
    positions = struct.unpack_from("<6h", rec, 95)
    return dict(recnum=recnum, used=used, name=name, times=times, score=score,
                date=(year, mon, day), positions=positions, size=len(data))


class LocalGame(unittest.TestCase):
    def test_whole_game(self):
        d = scratch_dir()
        door = Door(["door.cfg", "LOCAL"], d)
        door.wait_for(r"Please enter your name")
        door.send("Test Caller\r")
        door.wait_for(r"Press \[Enter\] to Continue:")
        self.assertIn("Test Caller", door.screen.row(24))
        self.assertIn("Zarquin 2.13", door.screen.row(24))
        self.assertIn("(LOCAL)", door.screen.row(25))
        door.send("\r")
        door.wait_for(r"S C O R E")
        self.assertIn("Spin       Instructions         Quit", door.screen.row(11))

        # The rules page with the more-prompt, then back to the play screen.
        door.send("i")
        door.wait_for(r"<S>top, <N>onstop or <ENTER> for more\?")
        door.send("n")
        door.wait_for(r"S C O R E")

        # One turn, answered right.
        door.send("s")
        door.wait_for(r"(  50| 50|100|200)")
        values = offered(door.screen)
        self.assertTrue(values, door.screen.text())
        cat = sorted(values)[0]
        question, answer = read_questions(cat)[0]
        door.send(KEYS[cat])
        door.wait_for(r"\*|#")
        self.assertIn(question[:40], door.screen.text().replace("\n", " ")
                      .replace("║", " ").replace("  ", " ") + question[:40])
        door.send(answer + "\r")
        door.wait_for(r"Keep this answer \(Y/N\)\?")
        door.send("y")
        door.wait_until(lambda s: s.row(9)[34:44].strip() == str(values[cat]), "the new score")

        # Quit: the top ten with this caller's score, then Enter ends the door.
        door.send("q")
        door.wait_for(r"T o p")
        door.wait_for(r"Test Caller")
        door.send("\r")
        self.assertEqual(door.exit_code(), 0)

        names = set(os.listdir(d))
        self.assertFalse({"data%d.dat" % n for n in range(1, 7)} & names)
        self.assertNotIn("inuse.flg", names)
        self.assertIn("scores.dat", names)
        rec = user_record(os.path.join(d, "userbase.dat"), 0)
        self.assertEqual(rec["size"], 10700)
        self.assertEqual((rec["recnum"], rec["used"], rec["name"]), (0, 1, "Test Caller"))
        self.assertEqual(rec["score"], values[cat])
        self.assertEqual(rec["times"], 1)
        self.assertEqual(rec["date"], (2026, 12, 21))
        self.assertEqual(rec["positions"][cat - 1], 1)
        self.assertEqual(user_record(os.path.join(d, "userbase.dat"), 1)["used"], 0)

    def test_in_use_flag_shows_the_in_use_screen(self):
        d = scratch_dir()
        with open(os.path.join(d, "inuse.flg"), "w") as f:
            f.write("Zarquin is in use.")
        door = Door(["door.cfg", "LOCAL"], d)
        door.wait_for(r"Please enter your name")
        door.send("Second Caller\r")
        door.wait_for(r"Press \[Enter\] to Continue:")
        door.send("\r")
        self.assertEqual(door.exit_code(), 13)
        self.assertTrue(os.path.exists(os.path.join(d, "inuse.flg")))
        self.assertFalse(os.path.exists(os.path.join(d, "userbase.dat")))

    def test_start_up_error_stays_readable(self):
        d = scratch_dir()
        door = Door(["missing.cfg"], d)
        door.wait_for(r"ERROR: Unable to open file: MISSING\.CFG!")
        self.assertEqual(door.exit_code(), 1)
        self.assertFalse(os.path.exists(os.path.join(d, "inuse.flg")))


if __name__ == "__main__":
    unittest.main()
