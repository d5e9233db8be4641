"""A caller plays a whole game over the caller's line: the built-in telnet server on
loopback, standard input and output on a pseudo-terminal, and a socket the board hands
over; through the UART and through the FOSSIL driver. The caller's terminal answers the
ANSI probe; the sysop's screen mirrors the caller's, the status bar aside."""
import os
import unittest

from zqnharness import layout
from zqnharness.door import Door
from zqnharness.dropfiles import write_door_sys
from zqnharness.gamedir import game_directory, read_questions
from zqnharness.gamefiles import FLAG, QUESTION_FILES
from zqnharness.userbase import BASE_SIZE, read_base, users


def mirrored(door):
    """The door's area of both screens holds the same text."""
    sysop, caller = door.sysop.screen, door.caller.screen
    return all(sysop.row(r).rstrip() == caller.row(r).rstrip()
               for r in range(1, layout.DOOR_ROWS + 1))


class RemoteGame(unittest.TestCase):
    def play(self, transport, fossil=False):
        d = game_directory(cleanup=self.addCleanup)
        write_door_sys(d, "Remote Caller")
        s = Door(d, transport=transport, sysop=True,
                 settings={"ZQN_FOSSIL": "1" if fossil else None,
                           "ZQN_LOG": os.path.join(d, "console.log")})
        self.addCleanup(s.close)
        caller = s.caller.screen
        s.caller_shows(layout.TITLE)
        s.caller_shows(layout.PRESS_ENTER)
        self.assertIsNotNone(s.caller.probe_at)
        # The status bar is the sysop's alone.
        s.wait_until(lambda: "Remote Caller" in s.sysop.screen.row(layout.STATUS_CALLER_ROW),
                     "the status bar")
        self.assertNotIn("Remote Caller", caller.text())
        s.wait_until(lambda: mirrored(s), "the sysop's screen to mirror the title")
        s.caller.send("\r")
        s.caller_shows(layout.MENU)

        s.caller.send("s")
        s.wait_until(lambda: layout.offered(caller), "the lit categories")
        values = layout.offered(caller)
        cat = sorted(values)[0]
        s.caller.send(layout.CATEGORY_KEYS[cat])
        s.wait_until(lambda: layout.asks_answer(caller), "the answer mask")
        s.wait_until(lambda: mirrored(s), "the sysop's screen to mirror the question")
        question, answer = read_questions(cat)[0]
        shown = layout.question(caller)
        self.assertTrue(question.startswith(shown[:30]), (shown, question))
        s.caller.send(answer + "\r")
        s.caller_shows(layout.KEEP_ANSWER)
        s.caller.send("y")
        s.wait_until(lambda: layout.score(caller) == values[cat], "the new score")
        s.wait_until(lambda: mirrored(s), "the sysop's screen to mirror the score")

        s.caller.send("q")
        s.caller_shows(layout.TOP_TEN)
        s.caller_shows(r"Remote Caller")
        s.caller_shows(layout.PRESS_ENTER)
        s.caller.send("\r")
        self.assertEqual(s.end(), 0)

        names = set(os.listdir(d))
        self.assertFalse(QUESTION_FILES & names)
        self.assertNotIn(FLAG, names)
        base = read_base(d)
        self.assertEqual(len(base), BASE_SIZE)
        rec = users(base)[0]
        self.assertEqual((rec["used"], rec["name"], rec["score"], rec["times"]),
                         (1, "Remote Caller", values[cat], 1))
        self.assertEqual(rec["positions"][cat - 1], 1)

    def test_telnet_caller(self):
        self.play("telnet")

    def test_stdio_caller_on_a_pseudo_terminal(self):
        self.play("stdio")

    def test_caller_on_a_handed_over_socket(self):
        self.play("socket")

    def test_caller_through_the_fossil_driver(self):
        self.play("telnet", fossil=True)


if __name__ == "__main__":
    unittest.main()
