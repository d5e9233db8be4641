"""The sysop's chat and shell while a telnet caller plays, as both of them see it: the
caller's terminal is of the VT100 family (a form feed moves a line down, ESC [2J leaves the
cursor where it was)."""
import unittest

from zqnharness import layout
from zqnharness.door import Door
from zqnharness.dropfiles import write_door_sys
from zqnharness.environment import VIRTUAL_DATE, virtual_clock
from zqnharness.gamedir import game_directory

F10, ALT_D, ESC = b"\x1b[21~", b"\x1bd", b"\x1b"


def rows(door):
    return [door.caller.screen.row(r).rstrip() for r in range(1, layout.DOOR_ROWS + 1)]


class SysopWithACaller(unittest.TestCase):
    def at_menu(self, clock=virtual_clock(VIRTUAL_DATE)):
        d = game_directory(cleanup=self.addCleanup)
        write_door_sys(d, "Chat Caller")
        c = Door(d, transport="telnet", sysop=True,
                 settings={"ZQN_CLOCK": clock, "SHELL": "/bin/sh"})
        self.addCleanup(c.close)
        c.caller_shows(layout.PRESS_ENTER)
        c.caller.send("\r")
        c.caller_shows(layout.MENU)
        c.wait_until(lambda: "Spin" in c.sysop.screen.row(layout.MENU_ROW), "the sysop's menu")
        return c

    def test_chat_clears_the_callers_screen_and_gives_it_back(self):
        c = self.at_menu()
        before = rows(c)
        c.sysop.send(F10)
        c.caller_shows(r"\[ Chat Mode \]")
        c.sysop.send(b"hello caller")
        c.caller_shows(r"hello caller")
        # Only the chat is on the caller's screen: the game's screen was cleared.
        self.assertEqual(rows(c)[0], "hello caller")
        self.assertEqual([r for r in rows(c)[1:10] if r], [])
        c.sysop.send(ESC)
        c.wait_until(lambda: rows(c) == before, "the caller's screen as it was")

    def test_shell_tells_both_sides_and_the_game_goes_on(self):
        # The real clock: the caller's line sends its output when the door waits, and the
        # door does not wait while the shell runs.
        c = self.at_menu(clock="real")
        before = rows(c)
        c.sysop.send(ALT_D)
        c.caller_shows(r"Your sysop has dropped to DOS\.\.\.\.\.")
        c.sysop_shows(r"Type EXIT to return to the door\.\.\.\.\.")
        c.sysop.send(b"exit\r")
        c.wait_until(lambda: rows(c) == before, "the caller's screen as it was")
        c.sysop_shows(r"Spin +Instructions +Quit")
        c.caller.send("q")
        c.caller_shows(layout.TOP_TEN)
        # The top ten's title art stands on rows 1 to 3 although ESC [2J did not home the
        # caller's cursor.
        c.caller_shows(r"^ {17}\u2550{4}\u2557")
        c.caller.send("\r")
        self.assertEqual(c.end(), 0)


if __name__ == "__main__":
    unittest.main()
