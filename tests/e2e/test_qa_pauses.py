"""The end-of-call messages stand on the sysop's screen for their whole pause: the screen is
brought up to date when the pause begins, not when it is over (real clock)."""
import shutil
import time
import unittest

from zqnterm import Door, scratch_dir

F6 = "\x1b[17~"


class PauseShowsTheMessage(unittest.TestCase):
    def test_time_expired_message_stands_through_its_pause(self):
        d = scratch_dir()
        self.addCleanup(shutil.rmtree, d, True)
        door = Door(["door.cfg", "LOCAL"], d, env={"ZQN_CLOCK": "real"})
        door.wait_for(r"Please enter your name")
        door.send("Pause Tester\r")
        door.wait_for(r"Press \[Enter\] to Continue:")
        door.send("\r")
        door.wait_for(r"S C O R E")
        door.send(F6 * 12)  # 60 minutes taken: the next wait ends the call
        sent = time.time()
        seen = {}
        deadline = time.time() + 10
        while time.time() < deadline and len(seen) < 2 and door.child.isalive():
            door.pump(0.005)
            text = door.screen.text()
            for what in ("Sorry, your time has expired!", "T o p"):
                if what in text and what not in seen:
                    seen[what] = time.time()
        self.assertEqual(len(seen), 2, door.screen.text())
        # The message is shown at the start of its one-second pause, and the top ten only
        # after it.
        self.assertLess(seen["Sorry, your time has expired!"] - sent, 0.5)
        self.assertGreater(seen["T o p"] - seen["Sorry, your time has expired!"], 0.5)
        self.assertEqual(door.exit_code(), 0)


if __name__ == "__main__":
    unittest.main()
