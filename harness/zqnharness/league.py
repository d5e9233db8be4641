"""A league of boards on this machine: a hub and member boards, each with its own game
directory, its own spool for the mailer and its own binkd, set up from the very texts the
README shows (examples/league/): league.cfg for the hub and for a member, binkd.conf for the
hub and for a member. Only what must differ on one machine is changed in them: the spool's
directory, the log's, the hub's address and port. The keys are made by the boards' own
"zqn21 LEAGUE KEYGEN", whose member lines replace the examples' placeholders."""
import os
import re
import signal
import subprocess
import time

from . import places
from .environment import door_environment
from .gamedir import copy_demo, write_control

EXAMPLES = os.path.join(places.EXAMPLES, "league")
SPOOL = "/var/spool/zarquin-league"
LOGS = "/var/log/binkd"
HUB = "21:1/100"
MEMBERS = ("21:1/101", "21:1/102", "21:1/103")
# The boxes and inboxes of the examples, made for each board.
SPOOL_DIRECTORIES = ("outbound", "unlisted", "partial", "inbound", "to-101", "to-102", "to-103",
                     "to-hub", "from-hub")
KEYGEN_LINE = re.compile(r"^member = (\S+) (ed25519:\S+) (.*)$", re.M)


def example(name):
    with open(os.path.join(EXAMPLES, name)) as f:
        return f.read()


def run_door(directory, *args, timeout=30):
    """The door run as the sysop's command at the prompt, without a terminal: its console text
    goes to zqn21.log (returned with the exit code)."""
    log = os.path.join(directory, "zqn21.log")
    before = os.path.getsize(log) if os.path.exists(log) else 0
    r = subprocess.run([places.PROGRAM] + list(args), cwd=directory, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=timeout,
                       env=door_environment(ZQN_CONSOLE="none"))
    with open(log, "rb") as f:
        f.seek(before)
        return r.returncode, console_text(f.read().decode("utf-8"))


LOG_STAMP = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d zqn21\[\d+\]: ", re.M)


def console_text(log):
    """The console text that the log holds: each line without its time stamp and process,
    with the characters the log escapes (\\xNN) as they were."""
    return re.sub(r"\\x([0-9a-f]{2})", lambda m: chr(int(m.group(1), 16)), LOG_STAMP.sub("", log))


class Board:
    def __init__(self, root, board_id, name):
        self.id = board_id
        self.name = name
        self.number = board_id.rsplit("/", 1)[1]
        self.is_hub = board_id == HUB
        self.root = os.path.join(root, "hub" if self.is_hub else self.number)
        self.game = os.path.join(self.root, "game")
        self.spool = os.path.join(self.root, "spool")
        self.logs = os.path.join(self.root, "log")
        for d in (self.game, self.logs) + tuple(os.path.join(self.spool, s) for s in SPOOL_DIRECTORIES):
            os.makedirs(d, exist_ok=True)
        copy_demo(self.game)
        write_control(self.game, "Sysop of " + name, name, 1, 9)

    def local(self, text):
        """An example's text made for this board on this machine."""
        return text.replace(SPOOL, self.spool).replace(LOGS, self.logs)

    def spool_path(self, name):
        return os.path.join(self.spool, name)

    @property
    def inbound(self):
        return self.spool_path("inbound" if self.is_hub else "from-hub")

    def boxes(self):
        if not self.is_hub:
            return [self.spool_path("to-hub")]
        return [self.spool_path("to-" + m.rsplit("/", 1)[1]) for m in MEMBERS]

    def league_cfg(self, member_lines):
        """league.cfg from the example: this board's id, the spool, the real member lines."""
        text = example("league-hub.cfg" if self.is_hub else "league-member.cfg")
        text = text.replace("board = 21:1/101", "board = " + self.id)
        text = re.sub(r"^member = .*\n", "", text, flags=re.M) + "".join(member_lines)
        return self.local(text)

    def write_league_cfg(self, text):
        with open(os.path.join(self.game, "league.cfg"), "w", encoding="cp437") as f:
            f.write(text)

    def binkd_conf(self, hub_port):
        if self.is_hub:
            text = example("binkd-hub.conf").replace("iport 24554", "iport %d" % hub_port)
        else:
            # The example is 21:1/101's; the others differ in their address, name and the
            # link's password (the hub's example has one line for each member).
            text = example("binkd-member.conf").replace("hub.example.org:24554",
                                                         "127.0.0.1:%d" % hub_port)
            hub_lines = {m.group(1): m.group(2) for m in re.finditer(
                r"^node (\S+)@fidonet - (\S+) ", example("binkd-hub.conf"), re.M)}
            text = text.replace("address 21:1/101@", "address %s@" % self.id)
            text = text.replace("Sunken-Ship-Link", hub_lines[self.id])
            text = text.replace('sysname "The Sunken Ship BBS"', 'sysname "%s"' % self.name)
        path = os.path.join(self.root, "binkd.conf")
        with open(path, "w") as f:
            f.write(self.local(text))
        return path

    def keygen(self):
        """Runs LEAGUE KEYGEN with a first league.cfg (no members yet); its member line."""
        self.write_league_cfg(self.league_cfg([]))
        code, out = run_door(self.game, "LEAGUE", "KEYGEN")
        m = KEYGEN_LINE.search(out)
        assert code == 0 and m, out
        return "member = %s %s %s\n" % (m.group(1), m.group(2), self.name)

    def door(self, *args):
        return run_door(self.game, *args)

    def log(self):
        with open(os.path.join(self.game, "zqn21.log"), "rb") as f:
            return f.read().decode("cp437")

    def read(self, name):
        with open(os.path.join(self.game, name), "rb") as f:
            return f.read()


class Binkd:
    """A board's own binkd: the hub's as a server on its loopback port, a member's as the poll
    the example's cron line runs."""

    def __init__(self, board, hub_port):
        self.board = board
        self.conf = board.binkd_conf(hub_port)
        self.port = hub_port
        self.process = None

    def serve(self, timeout=10):
        self.process = subprocess.Popen(["binkd", "-s", self.conf], cwd=self.board.root,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        deadline = time.monotonic() + timeout
        from .door import listening
        while not listening(self.port):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("binkd did not listen on port %d" % self.port)
            time.sleep(0.01)

    def poll(self, timeout=30):
        """One call to the hub: what waits in the box goes, what the hub has for us comes."""
        r = subprocess.run(["binkd", "-p", "-P", HUB + "@fidonet", self.conf], cwd=self.board.root,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
        assert r.returncode == 0, r.stdout + r.stderr
        return self.log()

    def log(self):
        path = os.path.join(self.board.logs, "zarquin-%s.log" % ("hub" if self.board.is_hub else "member"))
        with open(path, errors="replace") as f:
            return f.read()

    def stop(self):
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
