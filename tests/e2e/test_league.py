"""A league of four boards on this machine, the hub 21:1/100 and the members 21:1/101,
21:1/102 and 21:1/103, each with its own game directory and its own real binkd (the hub's a
server on a free loopback port, the members' the polls of their cron lines), all set up from
the README's examples. Callers play on every board, the boards export, the polls carry the
files, the hub passes them on, the boards import, and every board's league screen and
bulletin show the same standings in the same order. Then the mailer brings a member a forged
file, a replayed one, one signed with another member's key, an oversized one and one of
another league: each is refused and logged, and the league's table stays as it was."""
import os
import re
import shutil
import unittest

from zqnharness import layout, places
from zqnharness.door import Door, free_port
from zqnharness.dropfiles import write_door_sys
from zqnharness.gamedir import game_directory, read_questions
from zqnharness.league import HUB, MEMBERS, Binkd, Board, run_door
from zqnharness.screens import Screen
from zqnharness.userbase import RECORDS, free_user, pack_user, read_base, users

DATE = (2026, 12, 21)
NAMES = {HUB: "Zarquin League Hub", "21:1/101": "The Sunken Ship BBS",
         "21:1/102": "Lighthouse Board", "21:1/103": "Owl Tower BBS"}
# Players each board has before the callers come: ties across boards and more than ten.
PLAYERS = {HUB: [("Hub Alpha", 900), ("Hub Beta", 300)],
           "21:1/101": [("Ship One", 900), ("Ship Two", 40)],
           "21:1/102": [("Light One", 700), ("Light Two", 650), ("Light Three", 20)],
           "21:1/103": [("Owl One", 1000), ("Owl Two", 600)]}
STANDING_ROWS = range(9, 19)


def seed_base(board):
    recs = [pack_user(i, 1, name, 0, score, DATE) for i, (name, score) in enumerate(PLAYERS[board.id])]
    recs += [free_user(i, DATE) for i in range(len(recs), RECORDS)]
    with open(os.path.join(board.game, "userbase.dat"), "wb") as f:
        f.write(b"".join(recs))


def expected_standings(boards):
    """The ten best across the boards, from their user bases: score, then board id, then the
    board's own order (score, then record)."""
    rows = []
    for b in boards:
        mine = [u for u in users(read_base(b.game)) if u["used"]]
        mine.sort(key=lambda u: -u["score"])  # stable: the lower record first on a tie
        rows += [(-u["score"], b.id, i, u["name"]) for i, u in enumerate(mine)]
    rows.sort()
    return [(name, NAMES[board], -score, board) for score, board, _, name in rows[:10]]


def standings_on(screen):
    """(name, board name, score, marked) of the places a standings screen shows."""
    places = []
    for r in STANDING_ROWS:
        row = screen.row(r)
        if not row[2:5].strip():
            break
        places.append((row[8:40].strip(), row[42:66].strip(), int(row[66:78]), row[6] == "\u00bb"))
    return places


class League(unittest.TestCase):
    def setUp(self):
        self.root = game_directory(with_demo=False, cleanup=self.addCleanup)
        self.port = free_port()
        self.boards = [Board(self.root, b, NAMES[b]) for b in (HUB,) + MEMBERS]
        self.hub = self.boards[0]
        self.members = self.boards[1:]
        lines = [b.keygen() for b in self.boards]
        for b in self.boards:
            b.write_league_cfg(b.league_cfg(lines))
            seed_base(b)
            key = os.stat(os.path.join(b.game, "league.key"))
            self.assertEqual(key.st_mode & 0o777, 0o600)
        self.binkd = {b.id: Binkd(b, self.port) for b in self.boards}
        self.binkd[HUB].serve()
        self.addCleanup(self.binkd[HUB].stop)

    def play(self, board, caller, turn):
        """A caller plays on `board` over telnet: one turn answered right, or none; returns
        the league's standings as the caller's screen showed them after the top ten."""
        write_door_sys(board.game, caller)
        door = Door(board.game, args=("-D", "DOOR.SYS"), transport="telnet")
        self.addCleanup(door.close)
        screen = door.caller.screen
        door.caller_shows(layout.TITLE)
        door.caller_shows(layout.PRESS_ENTER)
        door.caller.send("\r")
        door.caller_shows(layout.MENU)
        if turn:
            door.caller.send("s")
            door.wait_until(lambda: layout.offered(screen), "the lit categories")
            cat = sorted(layout.offered(screen))[0]
            door.caller.send(layout.CATEGORY_KEYS[cat])
            door.wait_until(lambda: layout.asks_answer(screen), "the answer mask")
            door.caller.send(read_questions(cat)[0][1] + "\r")
            door.caller_shows(layout.KEEP_ANSWER)
            door.caller.send("y")
        else:
            door.caller.send("q")
        door.caller_shows(layout.TOP_TEN)
        door.caller_shows(layout.PRESS_ENTER)
        door.caller.send("\r")
        door.caller_shows(r"L e a g u e   S t a n d i n g s")
        door.caller_shows(layout.PRESS_ENTER)
        shown = standings_on(screen)
        door.caller.send("\r")
        self.assertEqual(door.end(), 0)
        return shown

    def bulletin(self, board):
        code, out = board.door("LEAGUE", "BULLETIN", "league.bul")
        self.assertEqual(code, 0, out)
        screen = Screen(encoding="cp437")
        screen.feed(board.read("league.bul"))
        return standings_on(screen)

    def test_standings_travel_through_the_mailer_and_hostile_files_are_refused(self):
        # 1. A caller plays a turn on every board; each stored play writes the board's standing.
        for b in self.boards:
            self.play(b, "Caller " + b.number, turn=True)
        for b in self.members:
            self.assertEqual(len(os.listdir(b.spool_path("to-hub"))), 1)
        self.assertEqual([len(os.listdir(p)) for p in self.hub.boxes()], [1, 1, 1])

        # 2. The members call the hub; the hub takes the three standings in and passes each on
        # to the two other members; the members call again.
        for b in self.members:
            self.assertIn("done (to %s@fidonet, OK" % HUB, self.binkd[b.id].poll())
        stash = os.path.join(self.root, "stash")
        shutil.copytree(self.members[0].inbound, stash)  # the hub's standing as 21:1/101 got it
        code, out = self.hub.door("LEAGUE", "IMPORT")
        self.assertEqual(code, 0, out)
        self.assertIn("3 standings taken in, 0 refused, 0 overtaken by newer ones, 6 passed on", out)
        for b in self.members:
            self.binkd[b.id].poll()
            self.assertEqual(len(os.listdir(b.inbound)), 3)  # the hub's and two members'

        # 3. A second caller on every board: the import at the start of the play, and after the
        # top ten the same ten on every board, this board's own players marked.
        expected = expected_standings(self.boards)
        self.assertEqual(len(expected), 10)
        for b in self.boards:
            shown = self.play(b, "Second Caller " + b.number, turn=False)
            want = [(name, board_name, score, board == b.id) for name, board_name, score, board in expected]
            self.assertEqual(shown, want, "the league screen on " + b.id)
            self.assertEqual(self.bulletin(b), want, "the bulletin of " + b.id)
            self.assertEqual(os.listdir(b.inbound), [])
            self.assertNotIn("league: refused", b.log())

        # 4. What a member's mailer brings that is not a newer standing of a member.
        target = self.members[0]
        table = target.read("league.dat")
        hub_box = self.hub.spool_path("to-101")
        for name in os.listdir(hub_box):  # the hub's own new standing: not this time
            os.remove(os.path.join(hub_box, name))
        genuine = os.path.join(stash, os.listdir(stash)[0])
        with open(genuine, "rb") as f:
            good = f.read()
        hostile = {
            "forged.zql": good.replace(b"row 900 ", b"row 9900 ", 1),
            "replayed.zql": good,
            "other-key.zql": self.packet_by("21:1/102", signer="21:1/103"),
            "oversized.zql": b"row 1 1 x\n" * 2000,
            "other-league.zql": self.packet_by("21:1/102", league="Another League"),
        }
        self.assertNotEqual(hostile["forged.zql"], good)
        for name, data in hostile.items():
            with open(os.path.join(hub_box, name), "wb") as f:
                f.write(data)
        self.binkd[target.id].poll()
        self.assertEqual(sorted(os.listdir(target.inbound)), sorted(hostile))
        code, out = target.door("LEAGUE", "IMPORT")
        self.assertIn("0 standings taken in, 5 refused", out)
        log = target.log()
        for name, why in (("forged.zql", r"\(forged\): the signature is not 21:1/100's"),
                          ("replayed.zql", r"\(replayed\): sequence \d+ is not above the last taken, \d+"),
                          ("other-key.zql", r"\(forged\): the signature is not 21:1/102's"),
                          ("oversized.zql", r"\(oversized\): larger than 16384 bytes"),
                          ("other-league.zql", r"\(foreign\): a packet of another league")):
            self.assertEqual(len(re.findall(r'league: refused "%s" %s; moved to ' % (re.escape(name), why), log)), 1,
                             name + "\n" + log)
        self.assertEqual(target.read("league.dat"), table)
        self.assertEqual(len(os.listdir(os.path.join(target.game, "league-refused"))), 5)
        self.assertEqual(os.listdir(target.inbound), [])
        code, out = target.door("LEAGUE", "STATUS")
        self.assertEqual(code, 0, out)
        self.assertIn("Refused packets in league-refused: 5", out)

    def test_the_readme_shows_the_examples_as_they_ship(self):
        with open(os.path.join(places.ROOT, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        names = sorted(os.listdir(os.path.join(places.EXAMPLES, "league")))
        self.assertEqual(names, ["binkd-hub.conf", "binkd-member.conf", "league-hub.cfg", "league-member.cfg"])
        for name in names:
            with open(os.path.join(places.EXAMPLES, "league", name), encoding="utf-8") as f:
                self.assertIn("`examples/league/%s`:\n\n```\n%s```" % (name, f.read()), readme, name)

    def packet_by(self, board_id, signer=None, league=None):
        """A standing of `board_id` made by a door of its own: signed with `signer`'s key, or
        naming another league."""
        signer = signer or board_id
        source = next(b for b in self.boards if b.id == board_id)
        keyed = next(b for b in self.boards if b.id == signer)
        scratch = os.path.join(self.root, "scratch-" + signer.rsplit("/", 1)[1] + ("-league" if league else ""))
        os.makedirs(os.path.join(scratch, "box"))
        text = source.read("league.cfg").decode("cp437")
        text = re.sub(r"^box = .*$", "box = " + os.path.join(scratch, "box"), text, flags=re.M)
        if signer != board_id:  # the impostor lists its own key for the board it claims to be
            own = re.search(r"^member = %s (\S+) " % re.escape(signer), text, re.M).group(1)
            text = re.sub(r"^(member = %s )\S+ " % re.escape(board_id), lambda m: m.group(1) + own + " ",
                          text, flags=re.M)
        if league:
            text = re.sub(r"^name = .*$", "name = " + league, text, flags=re.M)
        with open(os.path.join(scratch, "league.cfg"), "w", encoding="cp437") as f:
            f.write(text)
        shutil.copy(os.path.join(keyed.game, "league.key"), os.path.join(scratch, "league.key"))
        code, out = run_door(scratch, "LEAGUE", "EXPORT")
        self.assertEqual(code, 0, out)
        (name,) = os.listdir(os.path.join(scratch, "box"))
        with open(os.path.join(scratch, "box", name), "rb") as f:
            return f.read()


if __name__ == "__main__":
    unittest.main()
