"""The end-of-call messages stand on the sysop's screen for their whole pause: the screen is
brought up to date when the pause begins, not when it is over (real clock)."""
import time
import unittest

from zqnharness import layout
from zqnharness.door import Door
from zqnharness.gamedir import game_directory

F6 = "\x1b[17~"


class PauseShowsTheMessage(unittest.TestCase):
    def test_time_expired_message_stands_through_its_pause(self):
        d = game_directory(cleanup=self.addCleanup)
        door = Door(d, ["door.cfg", "LOCAL"], sysop=True, from_shell=True,
                    settings={"ZQN_CLOCK": "real"})
        self.addCleanup(door.close)
        door.sysop_shows(layout.NAME_PROMPT)
        door.sysop.send("Pause Tester\r")
        door.sysop_shows(layout.PRESS_ENTER)
        door.sysop.send("\r")
        door.sysop_shows(layout.MENU)
        door.sysop.send(F6 * 12)  # 60 minutes taken: the next wait ends the call
        sent = time.time()
        seen = {}
        deadline = time.time() + 10
        while time.time() < deadline and len(seen) < 2 and door.alive():
            door.pump(0.005)
            text = door.sysop.screen.text()
            for what in ("Sorry, your time has expired!", layout.TOP_TEN):
                if what in text and what not in seen:
                    seen[what] = time.time()
        self.assertEqual(len(seen), 2, door.sysop.screen.text())
        # The message is shown at the start of its one-second pause, and the top ten only
        # after it.
        self.assertLess(seen["Sorry, your time has expired!"] - sent, 0.5)
        self.assertGreater(seen[layout.TOP_TEN] - seen["Sorry, your time has expired!"], 0.5)
        self.assertEqual(door.end(), 0)


if __name__ == "__main__":
    unittest.main()
