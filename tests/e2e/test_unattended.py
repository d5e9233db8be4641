"""Unattended nodes and the sysop's record of them, through the built program: the session
log's line after a normal play, a hang-up and the sysop's F9 (which also credits a new
caller's score to that caller in the top ten); a CHAIN.TXT with 40,000 seconds left; a first
start without zqn.ctl and without a sysop terminal; a drop file that says local on a board
that gives the caller on standard streams, ended in two seconds; a node killed, and what the
next start and the sysop's command say about the flag it left; the telnet server's wait for
its caller; start-up errors with the real path on standard error and in the log; the checks
of the machine's settings."""
import os
import re
import time
import unittest

from zqnharness import layout
from zqnharness.door import Door
from zqnharness.dropfiles import write_chain_txt, write_door_sys
from zqnharness.gamedir import copy_demo, game_directory, write_door_cfg
from zqnharness.gamefiles import FLAG, QUESTION_FILES, read_text
from zqnharness.userbase import FREE_NAME

F9 = b"\x1b[20~"
STAMP = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d zqn21\[\d+\]: "


def session_lines(directory):
    return [line for line in read_text(os.path.join(directory, "zqn21.log")).splitlines()
            if re.match(STAMP + "session ", line)]


def fields(line):
    """The key=value fields of a session line (quoted values unquoted)."""
    out = {}
    for key, quoted, plain in re.findall(r'(\w+)=(?:"((?:[^"\\]|\\.)*)"|(\S*))', line):
        out[key] = re.sub(r"\\(.)", r"\1", quoted) if quoted or plain == "" else plain
    return out


def node(test, directory, args=("door.cfg",), transport="telnet", sysop=True, connect=True,
         **settings):
    """The door on a node, with a telnet caller and a sysop's terminal unless told otherwise;
    its log is zqn21.log in its directory, its standard error goes to stderr.txt there."""
    settings.setdefault("ZQN_LOG", os.path.join(directory, "zqn21.log"))
    door = Door(directory, args, transport=transport, sysop=sysop, connect=connect,
                settings=settings, stderr_path=os.path.join(directory, "stderr.txt"))
    test.addCleanup(door.close)
    return door


def to_menu(door):
    door.caller_shows(layout.PRESS_ENTER)
    door.caller.send("\r")
    door.caller_shows(layout.MENU)


class SessionLog(unittest.TestCase):
    def setUp(self):
        self.dir = game_directory(cleanup=self.addCleanup)

    def test_f9_credits_a_new_callers_score_and_each_session_has_its_line(self):
        # A normal play: the caller quits at the menu.
        write_door_sys(self.dir, "Quinn Normal")
        call = node(self, self.dir)
        to_menu(call)
        call.caller.send("q")
        call.caller_shows(r"Quinn Normal")
        call.caller.send("\r")
        self.assertEqual(call.end(), 0)

        # A hang-up at the menu.
        write_door_sys(self.dir, "Hank Hangup")
        call = node(self, self.dir)
        to_menu(call)
        call.caller.hang_up()
        self.assertEqual(call.end(), 0)

        # The sysop's F9 at the menu, for a caller new to the user base: the top ten shows
        # the caller's own name with the score, not the free record's placeholder.
        write_door_sys(self.dir, "Fresh Face")
        call = node(self, self.dir)
        to_menu(call)
        call.wait_until(lambda: "Spin" in call.sysop.screen.row(layout.MENU_ROW),
                        "the sysop's menu")
        call.sysop.send(F9)
        call.caller_shows(layout.TOP_TEN)
        call.caller_shows(layout.PRESS_ENTER)
        scores = layout.top_ten(call.caller.screen)
        fresh = [row for row in scores if "Fresh Face" in row]
        self.assertEqual(len(fresh), 1, scores)
        self.assertRegex(fresh[0], r"Fresh Face\s+0\s*$")
        free = re.escape(FREE_NAME) + r"\s+0\s*$"
        self.assertFalse([row for row in scores if re.search(free, row)], scores)
        call.caller.send("\r")
        self.assertEqual(call.end(), 0)

        lines = session_lines(self.dir)
        self.assertEqual(len(lines), 3, read_text(os.path.join(self.dir, "zqn21.log")))
        normal, hangup, f9 = (fields(line) for line in lines)
        for f, name in ((normal, "Quinn Normal"), (hangup, "Hank Hangup"), (f9, "Fresh Face")):
            self.assertEqual((f["node"], f["caller"], f["port"], f["rate"]),
                             ("1", name, "COM1", "38400"))
            self.assertTrue(f["transport"].startswith("telnet:127.0.0.1:"), f)
            self.assertEqual((f["score_before"], f["score_after"], f["asked"], f["right"]),
                             ("0", "0", "0", "0"))
            self.assertRegex(f["length"], r"^\d+$")
        self.assertEqual(normal["end"], "normal")
        self.assertEqual(hangup["end"], "carrier-lost")
        self.assertEqual(f9["end"], "f9")

    def test_nodes_sharing_one_log_write_whole_lines(self):
        log = os.path.join(self.dir, "shared.log")
        calls = []
        for n in range(3):
            d = os.path.join(self.dir, "node%d" % n)
            os.makedirs(d)
            copy_demo(d)
            write_door_sys(d, "Caller %d" % n)
            calls.append(node(self, d, sysop=False, ZQN_LOG=log))
            to_menu(calls[-1])  # the caller answers the terminal check in time
        for call in calls:
            call.caller.send("q")
        for call in calls:
            call.caller_shows(layout.PRESS_ENTER)
            call.caller.send("\r")
        for call in calls:
            self.assertEqual(call.end(), 0)
        lines = read_text(log).splitlines()
        sessions = [l for l in lines if " session " in l]
        self.assertEqual(sorted(fields(l)["caller"] for l in sessions),
                         ["Caller 0", "Caller 1", "Caller 2"])
        for line in lines:
            if line.startswith("20"):
                self.assertRegex(line, "^" + STAMP)


class Unattended(unittest.TestCase):
    def setUp(self):
        self.dir = game_directory(cleanup=self.addCleanup)

    def test_chain_txt_with_forty_thousand_seconds_plays(self):
        write_door_cfg(self.dir, "WWIV")
        write_chain_txt(self.dir, "Long Timer", 40000)
        call = node(self, self.dir)
        to_menu(call)
        call.sysop_shows(r"Time Left: 666")
        self.assertNotIn("expired", call.caller.screen.text())
        call.caller.send("q")
        call.caller_shows(layout.PRESS_ENTER)
        call.caller.send("\r")
        self.assertEqual(call.end(), 0)
        self.assertEqual(fields(session_lines(self.dir)[0])["end"], "normal")

    def test_first_start_without_zqn_ctl_and_without_a_sysop(self):
        os.remove(os.path.join(self.dir, "zqn.ctl"))
        write_door_sys(self.dir, "Early Bird")
        call = node(self, self.dir, sysop=False)
        call.caller_shows(r"Zarquin is not set up yet: please call again later\.")
        self.assertEqual(call.end(), 1)
        names = set(os.listdir(self.dir))
        for name in ("zqn.ctl", "userbase.dat", FLAG, "scores.dat"):
            self.assertNotIn(name, names)
        self.assertFalse(QUESTION_FILES & names)
        want = "zqn.ctl is missing: run zqn21 CONFIG in %s" % os.path.realpath(self.dir)
        self.assertIn("zqn21: " + want + "\n", read_text(os.path.join(self.dir, "stderr.txt")))
        log = read_text(os.path.join(self.dir, "zqn21.log"))
        self.assertRegex(log, STAMP + re.escape(want) + "\n")
        f = fields(session_lines(self.dir)[0])
        self.assertEqual((f["end"], f["error"]), ("startup-error", "not-set-up"))

    def test_local_drop_file_on_a_stdio_board_ends_in_two_seconds(self):
        # Local as DOOR.SYS says it, and as boards that still fill in a port say it.
        for com, rate in (("COM0:", 38400), ("COM1:", 0)):
            with self.subTest(com=com, rate=rate):
                self.local_on_a_stdio_board(com, rate)

    def local_on_a_stdio_board(self, com, rate):
        for name in ("zqn21.log", "userbase.dat", "scores.dat"):
            if os.path.exists(os.path.join(self.dir, name)):
                os.remove(os.path.join(self.dir, name))
        write_door_sys(self.dir, "Nobody Home", com=com, rate=rate)
        door = node(self, self.dir, transport="stdio", sysop=False)
        started = time.time()
        self.assertEqual(door.end(), 0)
        self.assertLess(time.time() - started, 5)
        log = read_text(os.path.join(self.dir, "zqn21.log"))
        self.assertRegex(log, STAMP + re.escape(
            "the drop file says local, but COM1 is configured as stdio (ZQN_COM1)"))
        self.assertIn("Nobody can answer", log)
        f = fields(session_lines(self.dir)[0])
        self.assertEqual((f["port"], f["transport"], f["end"]), ("none", "local", "unanswered"))
        self.assertEqual(f["length"], "2")
        # The top ten is written but not waited for; the flag is gone.
        stamps = re.findall(r"\d\d:\d\d:\d\d zqn21", log)
        self.assertEqual((stamps[0][:8], stamps[-1][:8]), ("10:00:00", "10:00:02"))
        self.assertNotIn(FLAG, os.listdir(self.dir))
        self.assertEqual(door.caller.received, b"", "nothing went to the line")

    def test_a_killed_node_leaves_a_flag_that_the_next_start_takes_over(self):
        write_door_sys(self.dir, "Killed Caller")
        call = node(self, self.dir, sysop=False)
        to_menu(call)
        flag = read_text(os.path.join(self.dir, FLAG))
        self.assertTrue(flag.startswith("Zarquin is in use.\r\n"), flag)
        self.assertIn("\r\nprocess %d\r\n" % call.pid, flag)
        self.assertIn("\r\nnode 1\r\n", flag)
        self.assertIn("\r\nsince 2026-12-21 10:00:", flag)
        killed = call.pid
        call.kill()  # SIGKILL in mid-play: no clean-up runs, the flag stays
        call.caller.hang_up()
        self.assertIn(FLAG, os.listdir(self.dir))

        # Nobody holds that flag any more: the next caller plays, and the log says why.
        write_door_sys(self.dir, "Next Caller")
        nxt = node(self, self.dir, sysop=False)
        to_menu(nxt)
        self.assertRegex(read_text(os.path.join(self.dir, "zqn21.log")),
                         STAMP + re.escape("inuse.flg left by process %d on this host since "
                                           "2026-12-21 10:00 (gone): taken over" % killed) + "\n")
        self.assertIn("\r\nprocess %d\r\n" % nxt.pid, read_text(os.path.join(self.dir, FLAG)))

        # The flag of a live run still turns everyone else away, the sysop's command at the
        # prompt included, which says so on the console.
        held = ("the game is in use, held by node 1, process %d, since 10:00; that process is "
                "still running" % nxt.pid)
        sysop = node(self, self.dir, ["CONFIG"], transport=None)
        self.assertEqual(sysop.end(), 1)
        # The terminal's bytes: the line stands before the screen is drawn.
        self.assertIn("CONFIG is not run: " + held, sysop.sysop.received.decode("utf-8", "replace"))
        nxt.caller.send("q")
        nxt.caller_shows(layout.TOP_TEN)
        nxt.caller.send("\r")
        self.assertEqual(nxt.end(), 0)
        self.assertNotIn(FLAG, os.listdir(self.dir))

    def test_the_telnet_server_says_where_it_waits(self):
        write_door_sys(self.dir, "Late Caller")
        call = node(self, self.dir, connect=False)
        call.sysop_shows(r"Waiting for a caller on 127\.0\.0\.1:%d" % call.port)
        call.connect()
        to_menu(call)
        call.caller.send("q")
        call.caller_shows(layout.PRESS_ENTER)
        call.caller.send("\r")
        self.assertEqual(call.end(), 0)
        self.assertRegex(read_text(os.path.join(self.dir, "zqn21.log")),
                         STAMP + r"Waiting for a caller on 127\.0\.0\.1:%d\n" % call.port)


class StartUpErrors(unittest.TestCase):
    def setUp(self):
        self.dir = game_directory(cleanup=self.addCleanup)

    def run_door(self, transport=None, **settings):
        """The exit code, standard error and log of a start that ends at once."""
        settings.setdefault("ZQN_LOG", os.path.join(self.dir, "zqn21.log"))
        door = node(self, self.dir, transport=transport, sysop=False, connect=False, **settings)
        code = door.end()
        return code, read_text(os.path.join(self.dir, "stderr.txt")), read_text(settings["ZQN_LOG"])

    def test_a_missing_drop_file_is_named_by_its_real_path(self):
        code, err, log = self.run_door("telnet")
        self.assertEqual(code, 1)
        real = os.path.join(os.path.realpath(self.dir), "DOOR.SYS")
        self.assertEqual(err, "zqn21: start-up error: %s not found\n" % real)
        self.assertIn("\u25a0 ERROR: .\\DOOR.SYS not found!", log)  # the console's own words
        self.assertRegex(log, STAMP + re.escape("start-up error: %s not found" % real))
        self.assertEqual(fields(session_lines(self.dir)[0])["error"], "drop-file-missing")

    def test_a_port_without_a_line_is_a_start_up_error(self):
        write_door_sys(self.dir, "Lost Caller", com="COM2:")
        code, err, log = self.run_door("telnet")
        self.assertEqual(code, 1)
        self.assertIn("start-up error: the drop file names COM2, but ZQN_COM2 is not set", err)
        self.assertIn("\u25a0 ERROR: COM2 not installed (ZQN_COM2 is not set)!", log)
        self.assertNotIn(FLAG, os.listdir(self.dir))

    def test_settings_are_checked_at_start(self):
        write_door_sys(self.dir, "Any Caller")
        code, err, _ = self.run_door(ZQN_LOG=os.path.join(self.dir, "no-such-dir", "x.log"))
        self.assertEqual(code, 1)
        self.assertRegex(err, r'^ZQN_LOG: ".*no-such-dir/x\.log" cannot be made')
        self.assertNotIn(FLAG, os.listdir(self.dir))

        os.remove(os.path.join(self.dir, "DOOR.SYS"))  # the run ends at once
        code, err, log = self.run_door(ZQN_CONSOL="none", ZQN_LOG=os.path.join(self.dir, "zqn21.log"))
        warning = ("ZQN_CONSOL is not a setting of the door's machine (ignored); did you mean "
                   "ZQN_CONSOLE?")
        self.assertIn("zqn21: " + warning + "\n", err)
        self.assertRegex(log, STAMP + re.escape(warning))


if __name__ == "__main__":
    unittest.main()
