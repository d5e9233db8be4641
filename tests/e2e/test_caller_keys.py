"""Today's callers at the built door: a caller whose client sends DEL for Backspace and escape
sequences for the arrow keys gets a right answer scored right, and a key typed before the
terminal check (while the board starts the door, or on connecting) is never taken for the
check's answer. On the telnet server, on standard streams from a pseudo-terminal and on a
handed-over socket; through the UART and through the FOSSIL driver."""
import os
import unittest

from zqnharness import layout
from zqnharness.door import Door
from zqnharness.dropfiles import write_door_sys
from zqnharness.gamedir import game_directory, read_questions
from zqnharness.userbase import read_base, users


class CallerKeys(unittest.TestCase):
    def start(self, transport, fossil=False, early=b""):
        """The door with a sysop terminal and one caller on COM1; `early` is what the caller
        types before the door has looked at the line."""
        d = game_directory(cleanup=self.addCleanup)
        write_door_sys(d, "Keen Caller")
        door = Door(d, transport=transport, sysop=True, typed_ahead=early,
                    settings={"ZQN_FOSSIL": "1" if fossil else None,
                              "ZQN_LOG": os.path.join(d, "console.log")})
        self.addCleanup(door.close)
        door.caller_shows(layout.PRESS_ENTER)
        door.caller.send("\r")
        door.caller_shows(layout.MENU)
        return door

    def turn(self, door):
        """Spins and picks the first lit category; its value and its first question's answer."""
        screen = door.caller.screen
        door.caller.send("s")
        # The board's values stand where the cursor moves put them: only with ANSI.
        door.wait_until(lambda: layout.offered(screen), "the lit categories (a session with ANSI)")
        values = layout.offered(screen)
        cat = sorted(values)[0]
        door.caller.send(layout.CATEGORY_KEYS[cat])
        door.wait_until(lambda: layout.asks_answer(screen), "the answer mask")
        return cat, values[cat], read_questions(cat)[0][1]

    def test_del_and_arrow_keys_at_the_answer_prompt(self):
        for transport in ("telnet", "stdio"):
            with self.subTest(transport=transport):
                door = self.start(transport)
                cat, value, answer = self.turn(door)
                # A slip put right with DEL, and the arrow keys pressed on the way.
                typed = answer[:-1] + "x\x7f" + "\x1b[D\x1b[C" + answer[-1] + "\x1bOA"
                door.caller.send(typed.encode("ascii") + b"\r")
                door.caller_shows(layout.KEEP_ANSWER)
                self.assertNotIn("[D", door.caller.screen.text())
                door.caller.send(b"y")
                door.wait_until(lambda: layout.score(door.caller.screen) == value,
                                "the score for a right answer")
                door.caller.send(b"q")
                door.caller_shows(layout.TOP_TEN)
                door.caller_shows(layout.PRESS_ENTER)
                door.caller.send(b"\r")
                self.assertEqual(door.end(), 0)
                rec = users(read_base(door.dir))[0]
                self.assertEqual((rec["name"], rec["score"]), ("Keen Caller", value))

    def test_a_key_typed_before_the_terminal_check_is_not_its_answer(self):
        for transport in ("socket", "stdio", "telnet"):
            for fossil in (False, True):
                with self.subTest(transport=transport, fossil=fossil):
                    door = self.start(transport, fossil, early=b"k")
                    self.assertIsNotNone(door.caller.probe_at)
                    self.turn(door)  # the cursor moves work: the check found ANSI
                    self.assertNotIn("24;80R", door.caller.screen.text())


if __name__ == "__main__":
    unittest.main()
