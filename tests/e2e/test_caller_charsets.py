"""Each caller's character set, found per call: a caller whose terminal decodes UTF-8 and one
whose terminal shows code page 437, on every kind of line (the telnet server, a handed-over
socket, a DOOR32.SYS handle, standard streams, and the door connecting to the board), each
answering the door's cursor requests from where its own decoding put the cursor. Each gets
the game's picture cell by cell as the sysop's mirror shows it, and no trace of the check.
Then a caller who answers the terminal check but not the character-set check, a name that
the board writes in UTF-8 or in code page 437, and a board that does not listen for the
door."""
import os
import re
import unittest

from zqnharness import layout
from zqnharness.door import Door, free_port
from zqnharness.dropfiles import write_door32, write_door_sys
from zqnharness.gamedir import game_directory
from zqnharness.screens import Screen
from zqnharness.userbase import read_base, users

CHECK_MARK = b"\xe2\xa0\xa4"  # the character the door writes to see how many cells it takes
CLEAR = b"\x1b[2J"            # the game's first screen begins with it
NAME = "Zo\u00eb Fenchurch"


def read_log(directory):
    with open(os.path.join(directory, "zqn21.log"), encoding="utf-8") as f:
        return f.read()


def session_lines(directory):
    return [line for line in read_log(directory).splitlines() if " session " in line]


def cells_differ(door):
    """The cells of the door's area where the caller's screen and the sysop's mirror differ."""
    caller, sysop = door.caller.screen, door.sysop.screen
    return [(r, c, caller.cell(r, c).data, sysop.cell(r, c).data)
            for r in range(1, layout.DOOR_ROWS + 1) for c in range(1, 81)
            if caller.cell(r, c).data != sysop.cell(r, c).data]


class CallerCharsets(unittest.TestCase):
    def start(self, transport, encoding, reports=None, name=NAME, drop_encoding="utf-8",
              directory=None):
        d = directory or game_directory(cleanup=self.addCleanup)
        args = ("door.cfg",)
        door32 = None
        if transport.startswith("door32"):
            args = ("-D", os.path.join(d, "door32.sys"))
            door32 = lambda handle: write_door32(d, handle, name)
        else:
            write_door_sys(d, name, encoding=drop_encoding)
        door = Door(d, args=args, transport=transport, sysop=True, door32=door32,
                    caller={"encoding": encoding, "reports": reports},
                    settings={"ZQN_LOG": os.path.join(d, "zqn21.log")})
        self.addCleanup(door.close)
        return d, door

    def check_picture(self, transport, encoding, found):
        d, door = self.start(transport, encoding)
        door.caller_shows(layout.TITLE)
        door.caller_shows(layout.PRESS_ENTER)
        # The same picture as the sysop's, cell by cell: frames, blocks and letters alike.
        door.wait_until(lambda: not cells_differ(door), "the caller's screen to be the mirror's")
        self.assertIn("\u2588", door.caller.screen.text())  # the logo's blocks came through
        # No trace of the check: what came before the first screen leaves a blank screen.
        received = bytes(door.caller.received)
        checked = received.index(CHECK_MARK)
        before_first_screen = Screen(encoding)
        before_first_screen.feed(received[:received.index(CLEAR, checked)])
        self.assertEqual(before_first_screen.text().strip(), "", received[:80])
        door.caller.send("\r")
        door.caller_shows(layout.MENU)
        door.wait_until(lambda: not cells_differ(door), "the menu to be the mirror's")
        door.caller.send("q")
        door.caller_shows(layout.TOP_TEN)
        door.caller_shows(layout.PRESS_ENTER)
        door.caller.send("\r")
        self.assertEqual(door.end(), 0)
        (line,) = session_lines(d)
        self.assertIn("charset=%s by=cursor" % found, line)
        self.assertIn('caller="%s"' % NAME, line)

    def test_every_line_and_both_kinds_of_terminal(self):
        for transport in ("telnet", "socket", "door32,telnet", "stdio", "connect"):
            for encoding, found in (("utf-8", "utf8"), ("cp437", "cp437")):
                with self.subTest(transport=transport, terminal=encoding):
                    self.check_picture(transport, encoding, found)

    def test_what_a_utf8_caller_types_reaches_the_door_in_code_page_437(self):
        d, door = self.start("telnet", "utf-8")
        door.caller_shows(layout.PRESS_ENTER)
        door.caller.send("\r")
        door.caller_shows(layout.MENU)
        door.caller.send("s")
        door.wait_until(lambda: layout.offered(door.caller.screen), "the lit categories")
        door.caller.send(layout.CATEGORY_KEYS[sorted(layout.offered(door.caller.screen))[0]])
        door.wait_until(lambda: layout.asks_answer(door.caller.screen), "the answer mask")
        door.caller.send("R\u00e9\u20ac")  # an accented letter, and one the PC has no glyph for
        door.sysop_shows("R\u00e9\\?")
        door.caller_shows("R\u00e9\\?")
        self.assertFalse(cells_differ(door))

    def test_a_caller_who_answers_the_terminal_check_only_gets_code_page_437(self):
        d, door = self.start("telnet", "utf-8", reports=1)
        door.caller_shows(layout.PRESS_ENTER)
        self.assertEqual(door.caller.answered, 1)
        # The door's own bytes, as a terminal of code page 437 would show them.
        self.assertIn(b"\xdb", bytes(door.caller.received))
        door.caller.hang_up()
        self.assertEqual(door.end(), 0)
        (line,) = session_lines(d)
        self.assertIn("charset=cp437 by=no-answer", line)

    def test_a_name_in_utf8_or_in_code_page_437_is_the_same_caller(self):
        d = game_directory(cleanup=self.addCleanup)
        for drop_encoding in ("utf-8", "cp437"):
            with self.subTest(drop_file=drop_encoding):
                _, door = self.start("telnet", "cp437", drop_encoding=drop_encoding, directory=d)
                door.sysop_shows(NAME)  # the status bar
                door.caller_shows(layout.PRESS_ENTER)
                door.caller.send("\r")
                door.caller_shows(layout.MENU)
                door.caller.send("q")
                door.caller_shows(re.escape(NAME))  # the top ten
                door.caller_shows(layout.PRESS_ENTER)
                door.caller.send("\r")
                self.assertEqual(door.end(), 0)
        records = [r for r in users(read_base(d)) if r["used"]]
        self.assertEqual([r["name"] for r in records], [NAME])
        self.assertEqual([l.count('caller="%s"' % NAME) for l in session_lines(d)], [1, 1])

    def test_a_board_that_is_not_listening_is_a_start_up_error(self):
        d = game_directory(cleanup=self.addCleanup)
        write_door_sys(d, "Socket Caller")
        port = free_port()
        door = Door(d, settings={"ZQN_COM1": "connect:127.0.0.1:%d" % port,
                                 "ZQN_LOG": os.path.join(d, "zqn21.log")})
        self.addCleanup(door.close)
        self.assertEqual(door.end(), 1)
        log = read_log(d)
        # The log writes an equals sign that would end a field's name as \x3d.
        self.assertIn("start-up error: COM1 (ZQN_COM1\\x3dconnect:127.0.0.1:%d): cannot connect to "
                      "127.0.0.1:%d: Connection refused (tried for 5 seconds)" % (port, port), log)
        (line,) = session_lines(d)
        self.assertIn("end=startup-error error=line-unavailable", line)


if __name__ == "__main__":
    unittest.main()
