"""Keys that arrive at once: a paste into the sysop's terminal, or a caller's client sending
a whole line in one packet, reaches the door whole, in order and on the side it came from, in
the split-screen chat (word wrap included) and at the answer prompt. The sysop's terminal
delivers the burst in one read, far more than the BIOS keyboard buffer's 15 keys; the caller's
far more than the UART's 16-byte FIFO. On the real clock: a burst must not wait for a later
key, for the caller's input or for the clock's next tick."""
import os
import re
import unittest

from zqnharness import layout
from zqnharness.door import Door
from zqnharness.dropfiles import write_door_sys
from zqnharness.gamedir import game_directory, read_questions

F10, ESC, DEL = b"\x1b[21~", b"\x1b", b"\x7f"
SYSOP_ROWS, CALLER_ROWS = range(1, 11), range(12, 22)
WORDS = ("Zarquin asks the questions and the reels decide which category lights up "
         "for the caller on the other end of the line tonight").split()


def sentence(length):
    """Words of the game's own, repeated, cut to `length` characters at a word's end."""
    text, i = "", 0
    while len(text) < length:
        text += ("" if not text else " ") + WORDS[i % len(WORDS)] + ("%d" % (i // len(WORDS)))
        i += 1
    return text[:length].rstrip()


def half(screen, rows):
    return [screen.row(r).rstrip() for r in rows]


def words(rows):
    return " ".join(rows).split()


class KeyBursts(unittest.TestCase):
    def start(self):
        d = game_directory(cleanup=self.addCleanup)
        write_door_sys(d, "Burst Caller")
        door = Door(d, transport="telnet", sysop=True,
                    settings={"ZQN_CLOCK": "real", "ZQN_LOG": os.path.join(d, "console.log")})
        self.addCleanup(door.close)
        door.caller_shows(layout.PRESS_ENTER)
        door.caller.send("\r")
        door.caller_shows(layout.MENU)
        door.wait_until(lambda: "Spin" in door.sysop.screen.row(layout.MENU_ROW), "the sysop's menu")
        return door

    def chat(self, door):
        door.sysop.send(F10)
        door.caller_shows(r"\[ Chat Mode \]")
        door.sysop_shows(r"\[ Chat Mode \]")

    def assert_half(self, door, rows, text, other):
        """Both screens show `text` in the half `rows`, wrapped at words within 79 columns,
        and nothing in the `other` half."""
        for screen in (door.caller.screen, door.sysop.screen):
            shown = half(screen, rows)
            self.assertEqual(words(shown), text.split())
            self.assertTrue(all(len(r) <= 79 for r in shown), shown)
            self.assertEqual(words(half(screen, other)), [])

    def test_a_sysop_paste_into_chat(self):
        for length in (83, 300):
            with self.subTest(length=length):
                door = self.start()
                self.chat(door)
                text = sentence(length)
                door.sysop.send(text.encode("ascii"))
                last = text.split()[-1]
                door.wait_until(lambda: words(half(door.caller.screen, SYSOP_ROWS))[-1:] == [last]
                                and words(half(door.sysop.screen, SYSOP_ROWS))[-1:] == [last],
                                "the whole paste on both screens", timeout=5)
                self.assert_half(door, SYSOP_ROWS, text, CALLER_ROWS)
                door.sysop.send(ESC)
                door.caller_shows(layout.MENU)

    def test_a_callers_burst_into_chat(self):
        for length in (83, 300):
            with self.subTest(length=length):
                door = self.start()
                self.chat(door)
                text = sentence(length)
                door.caller.send(text.encode("ascii"))
                last = text.split()[-1]
                door.wait_until(lambda: words(half(door.sysop.screen, CALLER_ROWS))[-1:] == [last],
                                "the whole burst on both screens", timeout=5)
                door.caller.pump()
                self.assert_half(door, CALLER_ROWS, text, SYSOP_ROWS)
                door.sysop.send(ESC)
                door.caller_shows(layout.MENU)

    def test_both_sides_at_once_in_chat(self):
        # Each key on the side it came from, while both sides' bursts arrive together.
        door = self.start()
        self.chat(door)
        mine, theirs = sentence(300), sentence(300).upper()
        door.sysop.send(mine.encode("ascii"))
        door.caller.send(theirs.encode("ascii"))
        door.wait_until(
            lambda: words(half(door.sysop.screen, SYSOP_ROWS))[-1:] == mine.split()[-1:]
            and words(half(door.sysop.screen, CALLER_ROWS))[-1:] == theirs.split()[-1:],
            "both bursts on the sysop's screen", timeout=5)
        door.wait_until(lambda: words(half(door.caller.screen, CALLER_ROWS))[-1:] == theirs.split()[-1:],
                        "both bursts on the caller's screen", timeout=5)
        for screen in (door.caller.screen, door.sysop.screen):
            self.assertEqual(words(half(screen, SYSOP_ROWS)), mine.split())
            self.assertEqual(words(half(screen, CALLER_ROWS)), theirs.split())

    def test_two_thousand_bytes_from_the_caller_in_chat(self):
        # Lines of 70 characters, each ended by the caller's Enter: the caller's half
        # scrolls many times; every line goes out to the caller whole and in order.
        door = self.start()
        self.chat(door)
        lines = ["%02d %s" % (i, sentence(66)) for i in range(30)]
        burst = "\r".join(lines) + "\r"
        self.assertGreaterEqual(len(burst), 2000)
        start = len(door.caller.received)
        door.caller.send(burst.encode("ascii"))
        door.wait_until(lambda: lines[-1] in half(door.sysop.screen, CALLER_ROWS),
                        "the last line on the sysop's screen", timeout=10)
        door.wait_until(lambda: lines[-1].encode() in door.caller.received[start:],
                        "the last line on the caller's screen", timeout=5)
        echoed = re.sub(rb"\x1b\[[0-9;]*[A-Za-z]", b"", bytes(door.caller.received[start:]))
        at = 0
        for line in lines:
            found = echoed.find(line.encode("ascii"), at)
            self.assertGreaterEqual(found, 0, "line %r missing or out of order" % line)
            at = found + len(line)
        for screen in (door.caller.screen, door.sysop.screen):
            self.assertEqual(words(half(screen, SYSOP_ROWS)), [])
        door.sysop.send(ESC)
        door.caller_shows(layout.MENU)

    def test_a_burst_at_the_answer_prompt(self):
        # A long slip, DELs that erase what the prompt kept of it (49 characters at most),
        # the right answer, Enter and Y, all in one burst.
        for who in ("sysop", "caller"):
            for slip in (83, 240):
                with self.subTest(who=who, slip=slip):
                    door = self.start()
                    screen = door.caller.screen
                    door.caller.send("s")
                    door.wait_until(lambda: layout.offered(screen), "the lit categories")
                    values = layout.offered(screen)
                    cat = sorted(values)[0]
                    door.caller.send(layout.CATEGORY_KEYS[cat])
                    door.wait_until(lambda: layout.asks_answer(screen), "the answer mask")
                    door.wait_until(lambda: layout.asks_answer(door.sysop.screen),
                                    "the sysop's answer mask")
                    answer = read_questions(cat)[0][1]
                    burst = (sentence(slip).encode("ascii") + DEL * 49 +
                             answer.encode("ascii") + b"\ry")
                    self.assertLessEqual(len(burst), 512)
                    (door.sysop if who == "sysop" else door.caller).send(burst)
                    door.wait_until(lambda: layout.score(screen) == values[cat],
                                    "the score for the right answer", timeout=5)


if __name__ == "__main__":
    unittest.main()
